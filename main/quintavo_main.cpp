#include "quintavo_main.h"

#include "app_paths.h"
#include "application.h"
#include "asset_paths.h"
#include "background_picture.h"
#include "dial_command.h"
#include "drag_control.h"
#include "find_dialog.h"
#include "fonts.h"
#include "hot_spot.h"
#include "image_prefetch.h"
#include "mail_command.h"
#include "message_box.h"
#include "page_arithmetic.h"
#include "quintavo_about.h"
#include "quintavo_config.h"
#include "quintavo_dados.h"
#include "limited_edit.h"
#include "log_categories.h"
#include "main_accessible.h"
#include "main_keys.h"
#include "quintavo_inclui_edita.h"
#include "quintavo_settings.h"
#include "try_finally.h"
#include "window_manager.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

TformMainQuintavo* formMainQuintavo = nullptr;

namespace {

constexpr int kDragThreshold = 40;
const QColor kSelectedFrame(0, 0, 255);

const char* const kAlterFailed = "Não foi possível executar a alteração. É provável que este nome já esteja cadastrado.";
const char* const kAddFailed = "Não foi possível incluir o registro. É provável que este nome já esteja cadastrado.";

// A table of a newer layout is never written: the user is told why, not the usual guess.
QString WriteFailedText(const TTableDados& table, const char* usual, const std::exception& failure)
{
    return QString::fromUtf8(table.NewerLayout() ? failure.what() : usual);
}

// The spoken name of a hot spot is the caption that the background prints under its
// icon, or what its page corner does.
struct HotSpotInfo {
    const char* name;
    QRect place;
    const char* hint;
    const char* spokenName;
};

// The names tie this table to the handler list in BuildHotSpots, so a renamed or added spot needs
// the same name in both. A null hint means no tooltip. Places are window coordinates, which match
// the background picture because it sits at 0, 0.
const HotSpotInfo kHotSpots[] = {
    {"ImgAnterior", {0, 402, 18, 21}, nullptr, "Página anterior"},
    {"ImgProximo", {576, 402, 18, 21}, nullptr, "Próxima página"},
    {"ImgAdiciona", {31, 375, 53, 47}, "Inclui um novo nome na lista de registros existente", "Adicionar"},
    {"ImgProcura", {93, 376, 53, 47}, "Localiza um registro cujo nome contenha a expressão digitada", "Procurar"},
    {"ImgAltera", {153, 376, 46, 47}, "Altera o registro que estiver selecionado", "Alterar"},
    {"ImgOpcoes", {207, 376, 68, 47}, "Permite incluir seu nome, e-mail e outras opções", "Personalizar"},
    {"ImgEMail", {331, 376, 74, 47}, "Envia uma mensagem via e-mail  o endereço do registro selecionado", "Enviar E-Mail"},
    {"ImgDiscar", {417, 376, 46, 47}, "Disca para um dos telefones do registro selecionado", "Discar"},
    {"ImgExcluir", {471, 376, 46, 47}, "Apaga permanentemente o registro selecionado", "Excluir"},
    {"ImgSair", {523, 376, 39, 47}, "Fecha \"Quintavo Prontix\" e retorna ao Windows", "Sair"},
};

// Slots run down the left column and then down the right one, so slot 2 lies below slot 1.
const QPoint kCardPlaces[] = {{3, 1}, {3, 187}, {315, 1}, {315, 187}};

QLabel* MakeLabel(QWidget* face, const QString& name, const QRect& place, bool bold = false)
{
    auto* label = new QLabel(face);
    label->setObjectName(name);
    label->setGeometry(place);
    // Contact data is typed by the user; under the label's default format, text that looks like
    // HTML would be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = Fonts::MsSansSerif8();
    font.setBold(bold);
    label->setFont(font);
    label->setText(name);
    return label;
}

QColor ButtonFace()
{
    return QGuiApplication::palette().color(QPalette::Button);
}

TTableDados& Table()
{
    return Dados->TableDados;
}

// The table must be open and standing on the wanted record before this is called.
void CopyRecordToEditBoxes()
{
    for (Field field : kAllFields)
        formEditaDados->Box(field)->SetText(Table().GetField(field));
}

// Belongs between BeginEdit or BeginInsert and PostRecord, which stores what is set here.
void CopyEditBoxesToPending()
{
    for (Field field : kAllFields)
        Table().SetField(field, formEditaDados->Box(field)->text());
}

}  // namespace

TformMainQuintavo::TformMainQuintavo(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("formMainQuintavo"));
    setWindowTitle(QStringLiteral("Quintavo Prontix"));
    setFixedSize(592, 423);
    setFont(Fonts::MsSansSerif8());
    WindowManager::SetControls(this, WindowManager::Controls::MinimiseAndClose);
    InstallMainWindowAccessibility();

    auto* background = new BackgroundPicture(this);
    background->setObjectName(QStringLiteral("ImageFundo"));
    background->setGeometry(0, 0, 592, 423);
    background->setPixmap(ImagePrefetch::Take(AssetPaths::MainBackground(), devicePixelRatio()));

    BuildCards();
    BuildHotSpots();

    drag_ = new DragControl([this](QWidget* target, QWidget* source) { return ImgImgDragOver(target, source); },
                            [this](QWidget* target, QWidget*, const QPoint&) { ImgImgDragDrop(target); }, this);
    find_ = new TFindDialog(this);
    keys_ = new MainWindowKeys(this);
    announcer_ = std::make_unique<CardAnnouncer>(this);
    connect(find_, &TFindDialog::OnFind, this, [this] { RunCommand([this] { FindFind(); }); });
}

TformMainQuintavo::~TformMainQuintavo() = default;

// Each card is stacked as PanelBase, PanelDados, the labels and then Rec. The face is 269 by 181
// at offset 2, 2 inside a base of 273 by 185, so 2 pixels of the base stay visible on each side as
// the frame that shows the selection.
void TformMainQuintavo::BuildCards()
{
    for (int slot = 1; slot <= 4; ++slot) {
        PageCard& card = cards_[slot - 1];
        const QString digit = QString::number(slot);
        card.PanelBase = new QWidget(this);
        card.PanelBase->setObjectName(QStringLiteral("PanelBase") + digit);
        card.PanelBase->setGeometry(QRect(kCardPlaces[slot - 1], QSize(273, 185)));
        // A plain child QWidget does not paint its palette's background without this, and the
        // frame colour would not show.
        card.PanelBase->setAutoFillBackground(true);
        SetFrameColor(slot, kSelectedFrame);

        card.PanelDados = new QWidget(card.PanelBase);
        card.PanelDados->setObjectName((slot == 2 ? QStringLiteral("panelDados") : QStringLiteral("PanelDados")) + digit);
        card.PanelDados->setGeometry(2, 2, 269, 181);
        card.PanelDados->setAutoFillBackground(true);
        // Both colours are fixed, so the labels, which inherit them, stay black on white whatever
        // the desktop's theme.
        QPalette white = card.PanelDados->palette();
        white.setColor(QPalette::Window, Qt::white);
        white.setColor(QPalette::WindowText, Qt::black);
        card.PanelDados->setPalette(white);

        QWidget* face = card.PanelDados;
        card.Nome = MakeLabel(face, QStringLiteral("Nome") + digit, {6, 6, 256, 27}, true);
        card.Endereco = MakeLabel(face, QStringLiteral("Endereco") + digit, {6, 38, 256, 27});
        card.Bairro = MakeLabel(face, QStringLiteral("Bairro") + digit, {6, 70, 256, 13});
        card.Cidade = MakeLabel(face, QStringLiteral("Cidade") + digit, {6, 88, 203, 13});
        card.CEP = MakeLabel(face, QStringLiteral("CEP") + digit, {6, 105, 256, 13});
        card.Fone = MakeLabel(face, QStringLiteral("Fone") + digit, {6, 123, slot == 1 ? 163 : 165, 13});
        card.Celular = MakeLabel(face, QStringLiteral("Celular") + digit, {6, 141, 256, 13});
        card.IMeio = MakeLabel(face, QStringLiteral("IMeio") + digit, {6, 160, 256, 13});

        // Created last so that it lies over the labels and receives the mouse anywhere on the
        // card. It fills no background, so the labels show through.
        card.Rec = new QWidget(face);
        card.Rec->setObjectName(QStringLiteral("Rec") + digit);
        card.Rec->setGeometry(0, 0, 269, 181);
        card.Rec->setCursor(Qt::PointingHandCursor);
        // RecMouseDown reads the slot from this property, and ImgImgDragOver takes its presence as
        // the sign of a card.
        card.Rec->setProperty("Tag", slot);
        card.Rec->installEventFilter(this);
    }
}

void TformMainQuintavo::BuildHotSpots()
{
    for (const HotSpotInfo& info : kHotSpots) {
        const QString hint = info.hint ? QString::fromUtf8(info.hint) : QString();
        auto* spot = new HotSpotImage(this, QString::fromLatin1(info.name), info.place, hint);
        spot->setAccessibleName(QString::fromUtf8(info.spokenName));
    }
    const std::pair<const char*, void (TformMainQuintavo::*)()> handlers[] = {
        {"ImgAnterior", &TformMainQuintavo::ImgAnteriorClick}, {"ImgProximo", &TformMainQuintavo::ImgProximoClick},
        {"ImgAdiciona", &TformMainQuintavo::ImgAdicionaClick}, {"ImgProcura", &TformMainQuintavo::ImgProcuraClick},
        {"ImgAltera", &TformMainQuintavo::ImgAlteraClick},     {"ImgOpcoes", &TformMainQuintavo::ImgOpcoesClick},
        {"ImgEMail", &TformMainQuintavo::ImgEMailClick},       {"ImgDiscar", &TformMainQuintavo::ImgDiscarClick},
        {"ImgExcluir", &TformMainQuintavo::ImgExcluirClick},   {"ImgSair", &TformMainQuintavo::ImgSairClick},
    };
    for (const auto& [name, handler] : handlers) {
        connect(HotSpot(QString::fromLatin1(name)), &HotSpotImage::OnClick, this,
                [this, handler = handler] { RunCommand([this, handler] { (this->*handler)(); }); });
    }
}

// Gives null when no direct child has that name.
HotSpotImage* TformMainQuintavo::HotSpot(const QString& name) const
{
    return findChild<HotSpotImage*>(name, Qt::FindDirectChildrenOnly);
}

QColor TformMainQuintavo::FrameColor(int slot) const
{
    return Card(slot).PanelBase->palette().color(QPalette::Window);
}

// Changes the frame alone: PanelDados has its own Window colour, which wins over the one inherited
// from this panel. PanelBase must already exist.
void TformMainQuintavo::SetFrameColor(int slot, const QColor& color)
{
    QWidget* panel = cards_[slot - 1].PanelBase;
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, color);
    panel->setPalette(palette);
}

void TformMainQuintavo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_ || event->spontaneous())
        return;
    shown_ = true;
    WindowManager::CentreOnScreen(this);
    RunCommand([this] { FormShow(); });
}

// Closing the main window, by the exit icon or the system menu, ends the program.
void TformMainQuintavo::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    QCoreApplication::quit();
}

bool TformMainQuintavo::event(QEvent* event)
{
    // The hook is empty until FormShow sets it and again after MainActivate, so it serves one
    // activation.
    if (event->type() == QEvent::WindowActivate && onActivate_)
        onActivate_();
    return QWidget::event(event);
}

void TformMainQuintavo::FormShow()
{
    FirstRecord = 1;
    SelectedCard = 0;
    TryFinally([this] { ShowFirstPage(); },
               [this] {
                   // The settings do not depend on the table. Left unloaded, the options
                   // dialog would show empty boxes and its OK would save them over the
                   // user's settings.
                   LoadSettings();
                   // The splash must not stay on top of every window for the whole run.
                   onActivate_ = [this] { MainActivate(); };
               });
}

// The first page is where a table that is missing or cannot be read shows itself; the
// report the user sees may be hidden under the splash, so the log says it too.
void TformMainQuintavo::ShowFirstPage()
{
    try {
        ShowPage();
    } catch (const std::exception& failure) {
        qCWarning(lcStore).noquote() << "start-up: the table" << AppPaths::TableFile()
                                     << "could not be shown:" << QString::fromUtf8(failure.what());
        throw;
    }
}

// The client area alone is 423 pixels high, so a 480-pixel screen leaves little room and the
// window goes to the top edge. A top of 28 becomes 0 there, while on a 1080-pixel screen a top of
// 300 stays 300.
int TformMainQuintavo::TopAfterActivation(int screenHeight, int currentTop)
{
    return screenHeight == 480 ? 0 : currentTop;
}

void TformMainQuintavo::MainActivate()
{
    if (FormAbout)
        FormAbout->CloseByProgram();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int top = TopAfterActivation(screen ? screen->geometry().height() : 0, y());
    if (top != y())
        WindowManager::MoveFrameTop(this, top);
    onActivate_ = nullptr;
}

// Opens and closes the table itself, so callers hold no session of their own around it. Commands
// may leave FirstRecord past the end or below 1; it is brought into range here.
void TformMainQuintavo::ShowPage()
{
    TTableDados& table = Table();
    TryFinally(
        [&] {
            table.OpenTable();
            const int count = table.CountRecords();
            // Going forward from the last page of 6 records asks for record 9; 6 is less than 9,
            // so FirstRecord returns to 5 and the same page is shown. Deleting the single record
            // of a last page falls back one page in the same way.
            if (count < FirstRecord)
                FirstRecord = FirstRecordOfPage(count);
            if (FirstRecord < 1)
                FirstRecord = 1;
            for (int slot = 1; slot <= 4; ++slot) {
                const int number = FirstRecord + slot - 1;
                // With 6 records and FirstRecord 5, slots 3 and 4 would be records 7 and 8, so
                // they are hidden. An empty table hides all four.
                if (count < number) {
                    cards_[slot - 1].PanelBase->hide();
                    continue;
                }
                table.GoToNumber(number);
                FillCard(slot);
            }
        },
        [&] {
            table.CloseTable();
            // Comes after the cards are shown or hidden, because it drops a selection whose card
            // is hidden.
            HighlightSelection();
        });
}

// Reads the table's current record, so GoToNumber must come first. The panel is shown last, once
// its labels hold the new contact.
void TformMainQuintavo::FillCard(int slot)
{
    const TTableDados& table = Table();
    PageCard& card = cards_[slot - 1];
    card.Nome->setText(table.GetField(Field::Nome));
    card.Endereco->setText(table.GetField(Field::Endereco));
    card.Bairro->setText(table.GetField(Field::Bairro));
    card.Cidade->setText(table.GetField(Field::Cidade));
    // The separator is added only with a state: "Santos" and "SP" give "Santos - SP", and an empty
    // state leaves "Santos". The phone extension below works alike.
    if (const QString state = table.GetField(Field::Estado); !state.isEmpty())
        card.Cidade->setText(card.Cidade->text() + QStringLiteral(" - ") + state);
    card.CEP->setText(table.GetField(Field::CEP));
    card.Fone->setText(table.GetField(Field::Fone));
    if (const QString extension = table.GetField(Field::FRamal); !extension.isEmpty())
        card.Fone->setText(card.Fone->text() + QStringLiteral(" - Ramal: ") + extension);
    card.Celular->setText(table.GetField(Field::Celular));
    card.IMeio->setText(table.GetField(Field::IMeio));
    card.PanelBase->show();
}

void TformMainQuintavo::HighlightSelection()
{
    // Keeps the index into cards_ below within its four entries.
    if (SelectedCard < 0 || SelectedCard > 4)
        return;
    for (int slot = 1; slot <= 4; ++slot)
        SetFrameColor(slot, slot == SelectedCard ? kSelectedFrame : ButtonFace());
    // Turning from a full page with slot 4 selected to one of two records leaves slot 4 hidden.
    // Clearing the selection stops commands from addressing a record that does not exist.
    if (SelectedCard != 0 && cards_[SelectedCard - 1].PanelBase->isHidden())
        SelectedCard = 0;
    AnnounceSelection();
}

void TformMainQuintavo::AnnounceSelection()
{
    if (announcer_)
        announcer_->Announce();
}

void TformMainQuintavo::ImgAnteriorClick()
{
    // FirstRecord is 1, 5, 9 and so on, so a value up to 4 means the first page.
    if (FirstRecord <= 4)
        return;
    FirstRecord -= 4;
    ShowPage();
}

// Needs no check for the last page, since ShowPage corrects an overshoot. The selected slot is
// kept: record 2 selected on the first page becomes record 6 on the second.
void TformMainQuintavo::ImgProximoClick()
{
    FirstRecord += 4;
    ShowPage();
}

bool TformMainQuintavo::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends a double-click event in place of the second press, so without it a quick second
    // press would neither select nor start a drag.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        for (const PageCard& card : cards_) {
            if (watched == card.Rec) {
                RecMouseDown(card.Rec, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The card is selected before the drag begins because a drop acts on SelectedCard, not on the
// dragged widget.
void TformMainQuintavo::RecMouseDown(QWidget* rec, const QPoint& globalPosition)
{
    SelectedCard = rec->property("Tag").toInt();
    HighlightSelection();
    drag_->BeginDrag(rec, globalPosition, kDragThreshold);
}

bool TformMainQuintavo::ImgImgDragOver(QWidget* target, QWidget* source) const
{
    // These names must match the branches of ImgImgDragDrop; one listed only here would accept a
    // card and then do nothing.
    static const QStringList kDropTargets = {QStringLiteral("ImgAltera"), QStringLiteral("ImgExcluir"),
                                             QStringLiteral("ImgDiscar"), QStringLiteral("ImgEMail")};
    const bool sourceIsCardImage = source && source->property("Tag").isValid();
    return sourceIsCardImage && qobject_cast<HotSpotImage*>(target) && kDropTargets.contains(target->objectName());
}

void TformMainQuintavo::ImgImgDragDrop(QWidget* target)
{
    const QString name = target->objectName();
    RunCommand([&] {
        if (name == QLatin1String("ImgAltera"))
            ImgAlteraClick();
        else if (name == QLatin1String("ImgExcluir"))
            ImgExcluirClick();
        else if (name == QLatin1String("ImgDiscar"))
            ImgDiscarClick();
        else if (name == QLatin1String("ImgEMail"))
            ImgEMailClick();
    });
}

// ShowPage opens the table again, so the command's own opening is ended first.
void TformMainQuintavo::CloseTableAndShowPage()
{
    Table().CloseTable();
    ShowPage();
}

void TformMainQuintavo::ImgAlteraClick()
{
    if (SelectedCard == 0)
        return;
    TryFinally(
        [&] {
            Table().OpenTable();
            Table().GoToNumber(SelectedRecord());
            CopyRecordToEditBoxes();
            if (formEditaDados->ShowModal() != TformEditaDados::mrOk)
                return;
            Table().BeginEdit();
            CopyEditBoxesToPending();
            try {
                Table().PostRecord();
            } catch (const std::exception& failure) {
                qCWarning(lcStore) << "the record was not altered:" << failure.what();
                ShowMessage(WriteFailedText(Table(), kAlterFailed, failure));
            }
        },
        [&] { CloseTableAndShowPage(); });
}

void TformMainQuintavo::ImgAdicionaClick()
{
    for (Field field : kAllFields)
        formEditaDados->Box(field)->SetText(QString());
    if (formEditaDados->ShowModal() != TformEditaDados::mrOk)
        return;
    TryFinally(
        [&] {
            Table().OpenTable();
            Table().BeginInsert();
            CopyEditBoxesToPending();
            try {
                Table().PostRecord();
            } catch (const std::exception& failure) {
                qCWarning(lcStore) << "the record was not added:" << failure.what();
                ShowMessage(WriteFailedText(Table(), kAddFailed, failure));
            }
        },
        [&] { CloseTableAndShowPage(); });
}

void TformMainQuintavo::ImgExcluirClick()
{
    if (SelectedCard == 0)
        return;
    // The question does not say whose record it is; a screen reader hears it from the
    // card, as it is shown: the table is read only after the answer.
    const QString whose = QStringLiteral("Registro: ") + Card(SelectedCard).Nome->text();
    if (AskYesNo(this, QStringLiteral("Deseja realmente excluir este registro?"), QStringLiteral("Quintavo"), whose) != IDYES)
        return;
    TryFinally(
        [&] {
            Table().OpenTable();
            Table().GoToNumber(SelectedRecord());
            Table().DeleteCurrent();
        },
        [&] { CloseTableAndShowPage(); });
}

void TformMainQuintavo::ImgOpcoesClick()
{
    formConfig->ShowModal();
}

void TformMainQuintavo::ImgSairClick()
{
    // Goes through closeEvent, which ends the program.
    close();
}

void TformMainQuintavo::ImgProcuraClick()
{
    // Starts the dialog only; the search happens in FindFind when OnFind arrives.
    find_->Execute();
}

void TformMainQuintavo::FindFind()
{
    // The text is read after this call, so CloseDialog must leave it in place.
    find_->CloseDialog();
    int found = 0;
    {
        // The session's scope ends before ShowPage, which opens the table for itself.
        TableSession session(Table());
        Table().FindNearestName(find_->FindText());
        found = Table().CurrentNumber();
    }
    // Record 7 gives FirstRecord 5 and slot 3, so the page turns to the match and selects it.
    FirstRecord = FirstRecordOfPage(found);
    SelectedCard = found - FirstRecord + 1;
    ShowPage();
}

// Dialling and mailing leave the contact table unchanged, so neither redraws the page.
void TformMainQuintavo::ImgDiscarClick()
{
    if (SelectedCard != 0)
        DialContact(SelectedRecord());
}

void TformMainQuintavo::ImgEMailClick()
{
    if (SelectedCard != 0)
        MailContact(SelectedRecord());
}
