#pragma once

#include <QAccessibleWidget>

#include <array>

class HotSpotImage;
class TformMainQuintavo;

// The main window as a screen reader reads it: the hidden cards are left out.
class MainWindowAccessible : public QAccessibleWidget {
public:
    explicit MainWindowAccessible(TformMainQuintavo* window);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QList<QWidget*> ShownChildren() const;
};

// A hot spot reads as the push button whose caption the background prints under its
// icon, with its hint as the description; pressing it runs its click.
class HotSpotAccessible : public QAccessibleWidget {
public:
    explicit HotSpotAccessible(HotSpotImage* spot);

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};

// A card reads as one selectable item: the contact's name, then its other lines as
// the description. Selecting it is a click on the card.
class PageCardAccessible : public QAccessibleWidget {
public:
    static QString SelectAction();

    PageCardAccessible(QWidget* panel, TformMainQuintavo* window, int slot);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    TformMainQuintavo* window_;
    int slot_;
};

// Tells a screen reader what changed on the cards since it was last told: the card
// that gained or lost the selection, and the names and descriptions of the cards that
// a page turn, a find or a command filled anew.
class CardAnnouncer {
public:
    explicit CardAnnouncer(TformMainQuintavo* window) : window_(window) {}

    void Announce();

private:
    void AnnounceTexts(int slot);
    void AnnounceSelection();

    TformMainQuintavo* window_;
    int selected_ = 0;
    std::array<QString, 4> names_;
    std::array<QString, 4> descriptions_;
};

// Installs the factory of the three interfaces above. Safe to call more than once.
void InstallMainWindowAccessibility();
