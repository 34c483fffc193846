#pragma once

#include <QAccessibleWidget>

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

// Installs the factory of the three interfaces above. Safe to call more than once.
void InstallMainWindowAccessibility();
