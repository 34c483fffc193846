#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class HotSpotImage;
class CardAnnouncer;
class DragControl;
class MainWindowKeys;
class TFindDialog;

// One card of the page: the frame panel, the white face, the labels and the mouse
// image laid over them.
struct PageCard {
    QWidget* PanelBase = nullptr;
    QWidget* PanelDados = nullptr;
    QLabel* Nome = nullptr;
    QLabel* Endereco = nullptr;
    QLabel* Bairro = nullptr;
    QLabel* Cidade = nullptr;
    QLabel* CEP = nullptr;
    QLabel* Fone = nullptr;
    QLabel* Celular = nullptr;
    QLabel* IMeio = nullptr;
    QWidget* Rec = nullptr;
};

// The main window: four contact cards over the background picture, whose icons are
// hot spots for the commands.
class TformMainQuintavo : public QWidget {
    Q_OBJECT
public:
    explicit TformMainQuintavo(QWidget* parent = nullptr);
    ~TformMainQuintavo() override;

    // Page state: the record on slot 1 (4k + 1), and the selected slot (0 for none).
    int FirstRecord = 1;
    int SelectedCard = 0;

    void FormShow();
    void ShowFirstPage();
    void ShowPage();
    void HighlightSelection();
    void MainActivate();

    void ImgAnteriorClick();
    void ImgProximoClick();
    void RecMouseDown(QWidget* rec, const QPoint& globalPosition);

    void ImgAdicionaClick();
    void ImgAlteraClick();
    void ImgExcluirClick();
    void ImgOpcoesClick();
    void ImgSairClick();
    void ImgProcuraClick();
    void FindFind();
    void ImgDiscarClick();
    void ImgEMailClick();

    // The shared drag-over rule of the four hot spots that take a card.
    bool ImgImgDragOver(QWidget* target, QWidget* source) const;
    void ImgImgDragDrop(QWidget* target);

    const PageCard& Card(int slot) const { return cards_[slot - 1]; }
    QColor FrameColor(int slot) const;
    HotSpotImage* HotSpot(const QString& name) const;
    TFindDialog* Find() const { return find_; }
    MainWindowKeys* Keys() const { return keys_; }

    // Where the window's top edge goes at its first activation on a screen this high.
    static int TopAfterActivation(int screenHeight, int currentTop);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildCards();
    void BuildHotSpots();
    void FillCard(int slot);
    // The clean-up of every command that changes the table.
    void CloseTableAndShowPage();
    void SetFrameColor(int slot, const QColor& color);
    // Screen readers hear what changed on the cards: the selection, which they read
    // from SelectedCard, and the contacts a page turn or a find brought.
    void AnnounceSelection();
    int SelectedRecord() const { return FirstRecord + SelectedCard - 1; }

    std::array<PageCard, 4> cards_;
    DragControl* drag_ = nullptr;
    TFindDialog* find_ = nullptr;
    MainWindowKeys* keys_ = nullptr;
    std::unique_ptr<CardAnnouncer> announcer_;
    std::function<void()> onActivate_;
    bool shown_ = false;
};

extern TformMainQuintavo* formMainQuintavo;
