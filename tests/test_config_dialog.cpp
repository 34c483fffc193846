/*
 * Drives the settings dialog as a user would, with real key and mouse events, and checks what it
 * shows, stores and draws. The fixture creates the dialog and loads the settings, which are global
 * strings; ShowAndDo then runs a test's steps inside the modal loop and hands back the result.
 * NewRun between two showings stands for a restart, so what the second one shows must have been
 * read from storage. Showing again without NewRun reuses the same dialog object and the same
 * globals.
 */
#include <gtest/gtest.h>

#include "file_contents.h"

#include "GradBtn.h"
#include "app_paths.h"
#include "help_engine.h"
#include "isolated_folders.h"
#include "modal_answer.h"
#include "quintavo_config.h"
#include "quintavo_settings.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The settings are globals that outlive a test, so leftovers from one test would otherwise show up
// in the next.
void ClearSettings()
{
    for (QString* setting : {&SMTPServer, &ExtLineNumber, &ONome, &OIMeio, &Disca})
        setting->clear();
}


void Click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Clicks the field and replaces its text by typing, one key per character, accented
// ones and those outside the basic plane included.
void Retype(QLineEdit* edit, const QString& text)
{
    // The click gives the field the focus. Selecting with Ctrl+A before Backspace empties it
    // whatever it held, so an empty text leaves it empty instead of unchanged.
    Click(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // The step is taken inside the loop because characters differ in length. For "9😀" the index
    // goes 0, 1, 3: one unit for the digit, two for the face.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = text.at(i).isHighSurrogate() ? 2 : 1;
        // The character travels as the event's text, with Key_unknown as its code, so one that has
        // no key of its own still arrives. A surrogate pair must go in a single event, or the
        // field would receive two lone halves.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text.mid(i, units), Qt::NoModifier);
        i += units;
    }
}

// Fixture that owns one dialog at a time and keeps the global formConfig pointing at it. It puts
// back the process-wide state its tests change, namely the settings and the help file path.
class ConfigDialog : public IsolatedFolders {
protected:
    void SetUp() override
    {
        // The base class prepares the folders first, since NewRun at the end already loads
        // settings.
        IsolatedFolders::SetUp();
        ClearSettings();
        // ApplicationHelpFile() gives a reference that the help test assigns through, so the
        // earlier path is kept here and put back in TearDown.
        savedHelpFile_ = ApplicationHelpFile();
        NewRun();
    }

    void TearDown() override
    {
        // Cleared before the dialog is destroyed, so that the global does not point at a deleted
        // object even for a moment.
        formConfig = nullptr;
        dialog_.reset();
        ApplicationHelpFile() = savedHelpFile_;
        ClearSettings();
        IsolatedFolders::TearDown();
    }

    // What a start of the program does for this dialog: create it, load the settings.
    void NewRun()
    {
        formConfig = nullptr;
        // The assignment builds the new dialog before it destroys the old one, so for a short time
        // both exist. formConfig is null throughout and is set only once the new dialog is in
        // place.
        dialog_ = std::make_unique<TformConfig>();
        formConfig = dialog_.get();
        // Emptying the globals first makes the loaded values come from storage. Without it a save
        // that wrote nothing could go unnoticed, because the old values would still be in memory.
        ClearSettings();
        LoadSettings();
    }

    // Shows the dialog modally and runs the steps inside its modal loop, once it has
    // the focus; returns the modal result. Steps that leave the dialog open fail the
    // test, and the dialog is then ended with Cancel.
    int ShowAndDo(const std::function<void(TformConfig*)>& steps)
    {
        TformConfig* dialog = dialog_.get();
        // Set up before ShowModal, which does not return until the dialog ends. The steps are
        // captured by reference, which holds because this function stays on the stack during the
        // whole loop.
        ModalAnswer answer([dialog, &steps](QWidget* modal) {
            EXPECT_EQ(modal, dialog);
            // The focus comes through the event loop some time after the window is shown. Many
            // steps send keys to focusWidget(), which would still be null without this wait.
            QTRY_VERIFY(QApplication::focusWidget() != nullptr);
            steps(dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                // Ends the modal loop; otherwise ShowModal would not return and the test run would
                // hang here.
                dialog->SetModalResult(DialogForm::mrCancel);
            }
        });
        const int result = dialog_->ShowModal();
        EXPECT_TRUE(answer.Answered());
        return result;
    }

    // Counts the buttons in their order as children of the group: 0 is tone and 1 is pulse, the
    // numbers DiscagemItemIndex() gives too. The index must exist, as at() does not accept one out
    // of range.
    QRadioButton* Item(int index) const { return dialog_->Discagem->findChildren<QRadioButton*>().at(index); }

    // Owns the dialog; formConfig is only a plain pointer to the same object.
    std::unique_ptr<TformConfig> dialog_;
    QString savedHelpFile_;
};

}  // namespace

TEST_F(ConfigDialog, IsLaidOutAsTheWindowTablesSay)
{
    TformConfig* d = dialog_.get();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Personalizar"));
    EXPECT_EQ(d->size(), QSize(298, 200));
    EXPECT_EQ(d->objectName(), QStringLiteral("formConfig"));
    // The geometry is x, y, width and height inside the parent, so {8, 84, 137, 21} ends before x
    // 145 and leaves a gap up to ExtLine at 160.
    struct Place {
        QWidget* widget;
        QRect geometry;
    };
    const Place places[] = {
        {d->SMTP, {8, 84, 137, 21}},          {d->ExtLine, {160, 84, 129, 21}}, {d->editONome, {8, 28, 137, 21}},
        {d->editOIMeio, {160, 28, 129, 21}},  {d->Discagem, {8, 114, 281, 40}}, {d->btnOK, {84, 172, 65, 23}},
        {d->BtnCancelar, {153, 172, 65, 23}}, {d->BtnHelp, {222, 172, 65, 23}}, {d->Label3, {8, 13, 137, 13}},
        {d->Label4, {160, 0, 129, 29}},       {d->Label1, {8, 56, 137, 29}},    {d->Label2, {160, 56, 129, 29}},
    };
    for (const Place& place : places)
        EXPECT_EQ(place.widget->geometry(), place.geometry) << place.widget->objectName().toStdString();
    EXPECT_EQ(d->Discagem->title(), QStringLiteral("Discagem:"));
    EXPECT_EQ(Item(0)->text(), QStringLiteral("Discagem por tom"));
    EXPECT_EQ(Item(1)->text(), QStringLiteral("Discagem por pulso"));
    EXPECT_EQ(Item(0)->y(), Item(1)->y()) << "two columns";
    // The captions are read by property name. A name the button does not have would give an empty
    // string and fail the comparison rather than the build.
    EXPECT_EQ(d->btnOK->property("Caption").toString(), QStringLiteral("OK"));
    EXPECT_EQ(d->BtnCancelar->property("Caption").toString(), QStringLiteral("Cancelar"));
    EXPECT_EQ(d->BtnHelp->property("Caption").toString(), QStringLiteral("Ajuda"));
    EXPECT_EQ(d->Label4->text(), QStringLiteral("Seu endereço eletrônico (E-Mail)"));
    EXPECT_TRUE(d->Label1->wordWrap());
}

TEST_F(ConfigDialog, EveryLabelFitsItsBox)
{
    for (const QLabel* label : {dialog_->Label1, dialog_->Label2, dialog_->Label3, dialog_->Label4}) {
        // Measures the wrapped text at the label's own width, with 1000 pixels of height so that
        // the lines can run on down as far as they need.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000),
                                                               Qt::TextWordWrap | Qt::AlignLeft, label->text());
        EXPECT_LE(needed.height(), label->height()) << label->objectName().toStdString();
        // Wrapping breaks only between words, so one word wider than the label shows up here and
        // not in the height.
        EXPECT_LE(needed.width(), label->width()) << label->objectName().toStdString();
    }
}

// The folders hold no saved settings yet, so the loading in SetUp has to supply the values seen
// here. Index 1 is the pulse button.
TEST_F(ConfigDialog, AFirstRunShowsTheDefaultsWithPulseDialling)
{
    const int result = ShowAndDo([](TformConfig* d) {
        EXPECT_EQ(d->SMTP->text(), QStringLiteral("localhost"));
        EXPECT_EQ(d->ExtLine->text(), QString());
        EXPECT_EQ(d->editONome->text(), QStringLiteral("Seu Nome"));
        EXPECT_EQ(d->editOIMeio->text(), QStringLiteral("seu.nome@example.com"));
        EXPECT_EQ(d->DiscagemItemIndex(), 1);
        EXPECT_EQ(QApplication::focusWidget(), d->SMTP);
        Click(d->BtnCancelar);
    });

    EXPECT_EQ(result, DialogForm::mrCancel);
}

// The test does no selecting or deleting of its own. The default text vanishes only if a field
// reached by the keyboard has its content selected, so that the first key replaces it.
TEST_F(ConfigDialog, TypingIntoABoxReachedByTheKeyboardReplacesItsText)
{
    ShowAndDo([](TformConfig* d) {
        // The dialog opens with the focus in SMTP, holding the default.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("smtp.exemplo.org"));
        EXPECT_EQ(d->SMTP->text(), QStringLiteral("smtp.exemplo.org"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), d->editONome);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ana"));
        EXPECT_EQ(d->editONome->text(), QStringLiteral("Ana"));
        // Goes back from editONome to ExtLine, so arriving backwards is covered as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0"));
        EXPECT_EQ(d->ExtLine->text(), QStringLiteral("0"));
        Click(d->BtnCancelar);
    });
}

TEST_F(ConfigDialog, OkSavesWhatWasTypedAndANewRunShowsIt)
{
    const int result = ShowAndDo([this](TformConfig* d) {
        Retype(d->SMTP, QStringLiteral("smtp.example.net"));
        Retype(d->ExtLine, QStringLiteral("90"));
        Retype(d->editONome, QStringLiteral("João Conceição"));
        Retype(d->editOIMeio, QStringLiteral("joao@example.net"));
        // Aims at the round mark near the left edge. A QRadioButton reacts only on its mark and
        // label, and the centre of a button wider than its text can miss both.
        QTest::mouseClick(Item(0), Qt::LeftButton, Qt::NoModifier, QPoint(6, Item(0)->height() / 2));
        // The field holds one character, so of the typed "90" the 0 is refused.
        EXPECT_EQ(d->ExtLine->text(), QStringLiteral("9"));
        Click(d->btnOK);
    });

    EXPECT_EQ(result, DialogForm::mrCancel) << "OK closes the dialog as Cancel";
    EXPECT_EQ(SMTPServer, QStringLiteral("smtp.example.net"));
    EXPECT_EQ(ExtLineNumber, QStringLiteral("9"));
    EXPECT_EQ(ONome, QStringLiteral("João Conceição"));
    EXPECT_EQ(OIMeio, QStringLiteral("joao@example.net"));
    EXPECT_EQ(Disca, QStringLiteral("T"));
    // Compares bytes, so this also settles that the hive file holds the accented name as UTF-8.
    EXPECT_TRUE(ReadFile(AppPaths::HiveFile()).contains(QStringLiteral("\"ONome\"=\"João Conceição\"").toUtf8()));

    // Replaces the dialog and empties the globals, so the values checked next can only have come
    // through the saved file.
    NewRun();
    ShowAndDo([](TformConfig* d) {
        EXPECT_EQ(d->SMTP->text(), QStringLiteral("smtp.example.net"));
        EXPECT_EQ(d->ExtLine->text(), QStringLiteral("9"));
        EXPECT_EQ(d->editONome->text(), QStringLiteral("João Conceição"));
        EXPECT_EQ(d->editOIMeio->text(), QStringLiteral("joao@example.net"));
        EXPECT_EQ(d->DiscagemItemIndex(), 0);
        Click(d->BtnCancelar);
    });
}

TEST_F(ConfigDialog, OkKeepsLongTextsWholeAndTheOutsideLineAsOneWholeCharacter)
{
    // A QLineEdit stops at 32767 characters unless told otherwise. With 40000, a field left at
    // that limit would cut the text on its way from the setting and back.
    const QString longText = QStringLiteral("x").repeated(40000);
    // Assigned straight to the globals because the dialog fills its fields from them when it is
    // shown. Clicking OK then sends the texts through the fields and back without 40000 key
    // events.
    SMTPServer = QStringLiteral("smtp.") + longText;
    ONome = QStringLiteral("Nome ") + longText;
    OIMeio = longText + QStringLiteral("@example.net");
    // One character but two UTF-16 units, so a limit counted in units would leave a lone half.
    ExtLineNumber = QString::fromUtf8("😀");
    ShowAndDo([](TformConfig* d) { Click(d->btnOK); });
    const std::pair<const QString*, QString> kept[] = {{&SMTPServer, QStringLiteral("smtp.") + longText},
                                                       {&ONome, QStringLiteral("Nome ") + longText},
                                                       {&OIMeio, longText + QStringLiteral("@example.net")}};
    for (const auto& [setting, whole] : kept) {
        // The sizes are compared first and the texts inside EXPECT_TRUE, so a failure prints two
        // numbers and the last 20 characters instead of two texts of 40000.
        EXPECT_EQ(setting->size(), whole.size());
        EXPECT_TRUE(*setting == whole) << "ends in " << setting->right(20).toStdString();
    }
    EXPECT_EQ(ExtLineNumber, QString::fromUtf8("😀"));
    NewRun();
    EXPECT_TRUE(SMTPServer == QStringLiteral("smtp.") + longText) << "read back from the hive";
    EXPECT_EQ(ExtLineNumber, QString::fromUtf8("😀")) << "read back from the hive";

    // The limit counts characters while typing too. In the first text the 9 is refused after the
    // face; in the second the face is refused whole after the 9, with no half of it left behind.
    ShowAndDo([](TformConfig* d) {
        Retype(d->ExtLine, QString::fromUtf8("😀9"));
        EXPECT_EQ(d->ExtLine->text(), QString::fromUtf8("😀")) << "one character, typed or stored";
        Retype(d->ExtLine, QString::fromUtf8("9😀"));
        EXPECT_EQ(d->ExtLine->text(), QStringLiteral("9"));
        Click(d->BtnCancelar);
    });
}

TEST_F(ConfigDialog, OkStoresAnEmptyOrBlankOutsideLineAndPulse)
{
    // The blank must survive as a blank and not be trimmed to an empty text, in memory and after
    // reading back. The second pass works on the dialog that NewRun made at the end of the first.
    for (const QString& typed : {QString(), QStringLiteral(" ")}) {
        ShowAndDo([this, &typed](TformConfig* d) {
            Retype(d->ExtLine, typed);
            QTest::mouseClick(Item(1), Qt::LeftButton, Qt::NoModifier, QPoint(6, Item(1)->height() / 2));
            Click(d->btnOK);
        });
        EXPECT_EQ(ExtLineNumber, typed);
        EXPECT_EQ(Disca, QStringLiteral("P"));
        NewRun();
        EXPECT_EQ(ExtLineNumber, typed) << "read back from the hive";
    }
}

// Covers both sides of Cancel: the globals keep their defaults, and the same dialog shown again
// has dropped what was typed.
TEST_F(ConfigDialog, CancelChangesNothing)
{
    const int result = ShowAndDo([this](TformConfig* d) {
        Retype(d->SMTP, QStringLiteral("outro.example.net"));
        Retype(d->editONome, QStringLiteral("Outro"));
        QTest::mouseClick(Item(0), Qt::LeftButton, Qt::NoModifier, QPoint(6, Item(0)->height() / 2));
        Click(d->BtnCancelar);
    });

    EXPECT_EQ(result, DialogForm::mrCancel);
    EXPECT_EQ(SMTPServer, QStringLiteral("localhost"));
    EXPECT_EQ(ONome, QStringLiteral("Seu Nome"));
    EXPECT_EQ(Disca, QStringLiteral("P"));
    // The file is absent altogether, so neither loading the defaults nor cancelling writes it.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::HiveFile()));
    // There is no NewRun before this, so the fields must be filled afresh from the settings at the
    // second showing.
    ShowAndDo([](TformConfig* d) {
        EXPECT_EQ(d->SMTP->text(), QStringLiteral("localhost"));
        EXPECT_EQ(d->editONome->text(), QStringLiteral("Seu Nome"));
        EXPECT_EQ(d->DiscagemItemIndex(), 1);
        Click(d->BtnCancelar);
    });
}

TEST_F(ConfigDialog, TabGoesThroughTheControlsInTheirOrder)
{
    ShowAndDo([this](TformConfig* d) {
        // Starts with the stop after SMTP and ends with SMTP itself, so the round closes. The
        // group is represented by Item(1) because pulse is selected by default.
        const QWidget* expected[] = {d->ExtLine, d->editONome,   d->editOIMeio, Item(1),
                                     d->btnOK,   d->BtnCancelar, d->BtnHelp,    d->SMTP};
        EXPECT_EQ(QApplication::focusWidget(), d->SMTP);
        for (const QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
        }
        // Walks back from SMTP over help, cancel and OK into the group. The keys go to named
        // widgets, so the check at the end also depends on the focus having followed.
        QTest::keyClick(d->SMTP, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(d->BtnHelp, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(d->BtnCancelar, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(d->btnOK, Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), Item(1)) << "back into the radio group on its selected item";
        // An arrow key inside the group moves focus and selection together, which is why the index
        // changes to 0 without a click.
        QTest::keyClick(Item(1), Qt::Key_Left);
        EXPECT_EQ(QApplication::focusWidget(), Item(0));
        EXPECT_EQ(d->DiscagemItemIndex(), 0);
        QTest::keyClick(Item(0), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), d->btnOK) << "the radio group is one stop";
        Click(d->BtnCancelar);
    });
}

TEST_F(ConfigDialog, EnterAndEscapeEndNothing)
{
    ShowAndDo([](TformConfig* d) {
        for (QWidget* focus : std::initializer_list<QWidget*>{d->SMTP, d->editOIMeio, d->BtnHelp}) {
            focus->setFocus();
            // Return and Enter are separate key codes, the main key and the one on the number pad,
            // so both are tried.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(focus, key);
            EXPECT_TRUE(d->isVisible()) << focus->objectName().toStdString();
        }
        // Space on the focused button is what ends the dialog here; left open, ShowAndDo would
        // report a failure.
        d->BtnCancelar->setFocus();
        QTest::keyClick(d->BtnCancelar, Qt::Key_Space);
    });
}

TEST_F(ConfigDialog, ALaterShowingGivesTheFocusBackToTheControlThatLastHadIt)
{
    ShowAndDo([](TformConfig* d) {
        QTest::keyClick(d->SMTP, Qt::Key_Tab);
        QTest::keyClick(d->ExtLine, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), d->editONome);
        // Closing the window ends the modal loop while the focus is still in editONome. A click on
        // a button would have moved it.
        d->close();
    });
    ShowAndDo([](TformConfig* d) {
        EXPECT_EQ(QApplication::focusWidget(), d->editONome);
        Click(d->BtnCancelar);
    });
    // The click that ended the second showing took the focus to the cancel button, so the third
    // one starts there.
    ShowAndDo([](TformConfig* d) {
        EXPECT_EQ(QApplication::focusWidget(), d->BtnCancelar);
        Click(d->BtnCancelar);
    });
}

TEST_F(ConfigDialog, HelpStartsTheViewerAndLeavesTheDialogOpenWithTheFieldsAsTyped)
{
    // The started viewer leaves its argument in this file, which lets the test see what it was
    // given.
    const QString record = RuntimeDir() + QStringLiteral("/quintavo-ajuda.args");
    ApplicationHelpFile() = AppPaths::ProgramFile(QStringLiteral("Ajuda.html"));

    ShowAndDo([&record](TformConfig* d) {
        Retype(d->SMTP, QStringLiteral("digitado.example.net"));
        Retype(d->editONome, QStringLiteral("Digitado"));
        Click(d->BtnHelp);

        // The viewer needs time to start and write, hence a wait of up to ten seconds instead of
        // one look.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 10000);
        // The record must be the path in UTF-8 followed by one zero byte, so an extra argument or
        // a changed path would fail.
        EXPECT_EQ(ReadFile(record), ApplicationHelpFile().toUtf8() + '\0');
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        EXPECT_EQ(d->SMTP->text(), QStringLiteral("digitado.example.net"));
        EXPECT_EQ(d->editONome->text(), QStringLiteral("Digitado"));
        Click(d->BtnCancelar);
    });

    // Neither opening the help nor the Cancel after it may store the typed server.
    EXPECT_EQ(SMTPServer, QStringLiteral("localhost"));
}

TEST_F(ConfigDialog, DrawsTheControlsOverTheRuledPaper)
{
    ShowAndDo([](TformConfig* d) {
        // Renders the dialog into an image whose pixels match widget coordinates one to one, as
        // the size check below confirms. The saved copy is for looking at after a failure.
        const QImage picture = d->grab().toImage();
        picture.save(QStringLiteral(QUINTAVO_TEST_BIN_DIR "/config_dialog.png"));

        EXPECT_EQ(picture.size(), QSize(298, 200));
        int ruledRows = 0;
        for (int y = 0; y < 200; ++y) {
            // Column 2 lies left of the controls, the nearest of which start at x 8, so only the
            // background is sampled.
            if (picture.pixelColor(2, y) == QColor(196, 234, 255))
                ++ruledRows;
        }
        EXPECT_GE(ruledRows, 10) << "the rules of the paper show down the left edge";
        // The style tints the inside of a group's frame by a shade.
        const QColor inside = picture.pixelColor(d->Discagem->x() + 140, d->Discagem->y() + 30);
        // The darkest of the three channels must reach 248, so a slight tint such as 248, 250, 255
        // passes while a plain grey does not.
        EXPECT_GE(std::min({inside.red(), inside.green(), inside.blue()}), 248) << inside.name().toStdString();
        const QRect label = d->Label4->geometry();
        int dark = 0;
        for (int y = label.top(); y <= label.bottom(); ++y) {
            // Adds 1 for a dark pixel and 0 for a light one over the label's 129 by 29 area. More
            // than 40 of those 3741 pixels must be dark, which an empty label over pale paper
            // would not reach.
            for (int x = label.left(); x <= label.right(); ++x)
                dark += qGray(picture.pixel(x, y)) < 96;
        }
        EXPECT_GT(dark, 40) << "the label's text is drawn";
        // Five pixels in from the corner the button shows its own fill, clear of its edge.
        EXPECT_EQ(picture.pixelColor(d->btnOK->x() + 5, d->btnOK->y() + 5), QColor(255, 255, 188));
        Click(d->BtnCancelar);
    });
}
