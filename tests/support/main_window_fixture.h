#pragma once

#include "store_fixture.h"

#include "quintavo_main.h"

#include <QPoint>

class QWidget;

// The program's windows, created as start-up creates them, over a table of the test's
// own; the main window is shown, so its show handler has filled the first page.
class MainWindowFixture : public StoreFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates and shows the windows; tests that prepare the table first call it late.
    void ShowMainWindow();

    TformMainQuintavo& Main() { return *formMainQuintavo; }
    void ClickHotSpot(const char* name);
    void PressCard(int slot, Qt::MouseButton button = Qt::LeftButton);
    // Presses a card, moves the pointer by `offset` with the button held, and releases
    // it there.
    void DragCard(int slot, const QPoint& offset, Qt::MouseButton release = Qt::LeftButton);
    // Drags a card onto the middle of a hot spot and drops it there.
    void DropCardOn(int slot, const char* hotSpot);
    QStringList VisibleNames();

    QStringList soundsRequested;

private:
    bool windowsShown_ = false;
};

// Names "Contato 01" .. "Contato nn", which sort in number order.
QStringList NumberedNames(int count);
