/*
 * Tests dialogs built from a template registered under 9001: edits, an up-down, a check box, two
 * radio groups, a combo box and OK and Cancel buttons. ExchangeDialog binds its fields with DDX
 * and DDV calls, so creating it loads the fields into the controls and UpdateData(TRUE) reads them
 * back. A read stops at the first failing field after showing one message box. Further tests cover
 * strict number parsing, change notifications, up-down stepping and wrapping, how a modal run
 * ends, and a click with no handler being routed to the owner.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>

#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/UpDown.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr UINT kTemplate = 9001;
constexpr UINT kEditInt = 100, kSpin = 101, kEditUInt = 102, kEditText = 103, kCheck = 104;
constexpr UINT kRadioA = 110, kRadioB = 111, kRadioC = 112, kOther1 = 120, kOther2 = 121,
               kCombo = 130;

void RegisterTestTemplate() {
    DialogTemplate t;
    t.id = kTemplate;
    t.caption = L"Test";
    t.cx = 200;
    t.cy = 120;
    // UDS_WRAP lets a step past either end continue from the other end, and UDS_ARROWKEYS lets the
    // Up key step the buddy; both are tested below.
    t.controls = {
        {kEditInt, ControlKind::Edit, 10, 10, 40, 12, ES_NUMBER, L""},
        {kSpin, ControlKind::UpDown, 50, 10, 10, 12,
         UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_WRAP, L""},
        {kEditUInt, ControlKind::Edit, 10, 30, 40, 12, 0, L""},
        {kEditText, ControlKind::Edit, 10, 50, 80, 12, 0, L""},
        {kCheck, ControlKind::CheckBox, 100, 10, 60, 10, 0, L"Check"},
        {kRadioA, ControlKind::RadioButton, 100, 25, 40, 10, WS_GROUP, L"A"},
        {kRadioB, ControlKind::RadioButton, 100, 35, 40, 10, 0, L"B"},
        {kRadioC, ControlKind::RadioButton, 100, 45, 40, 10, 0, L"C"},
        {kOther1, ControlKind::RadioButton, 150, 25, 40, 10, WS_GROUP, L"X"},
        {kOther2, ControlKind::RadioButton, 150, 35, 40, 10, 0, L"Y"},
        {kCombo, ControlKind::ComboBox, 10, 70, 80, 50, 0, L""},
        {IDOK, ControlKind::DefPushButton, 90, 100, 50, 14, 0, L"OK"},
        {IDCANCEL, ControlKind::PushButton, 145, 100, 50, 14, 0, L"Cancel"},
    };
    RegisterDialogTemplate(t);
}

class ExchangeDialog : public CDialog {
public:
    ExchangeDialog() : CDialog(kTemplate, nullptr) {}
    // Fields are exchanged in this order and a failure stops the rest, so when kEditInt fails,
    // `text` keeps its old value.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, kEditInt, number);
        DDV_MinMaxInt(pDX, number, 1, 100);
        DDX_Text(pDX, kEditUInt, count);
        // The upper bound is the largest unsigned value, so of all parsed numbers only 0 fails
        // this range.
        DDV_MinMaxUInt(pDX, count, 1, 4294967295u);
        DDX_Text(pDX, kEditText, text);
        DDX_Check(pDX, kCheck, checked);
        // Covers kRadioA's WS_GROUP group (A, B, C): the value is the index of the checked button,
        // or -1 when none is checked.
        DDX_Radio(pDX, kRadioA, radio);
    }
    int number = 42;
    unsigned count = 7;
    std::wstring text = L"hello";
    int checked = 1;
    // Index 2 means kRadioC starts checked.
    int radio = 2;
};

using talvern::test::ScopedLanguage;

class DialogCore : public testing::Test {
protected:
    void SetUp() override { RegisterTestTemplate(); }
    ScopedScriptedUi script;
};

}  // namespace

TEST_F(DialogCore, TemplateBuildsControlsWithIdsAndGeometry) {
    ExchangeDialog dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    // Dialog units convert as x * baseX / 4 and y * baseY / 8; for example, the width of 200
    // becomes 200 * baseX / 4 pixels.
    const DialogUnits u = DialogUnits::FromFont(dlg.font());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Test"));
    EXPECT_EQ(dlg.size(), QSize(200 * u.baseX / 4, 120 * u.baseY / 8));
    for (const DialogControl& c : FindDialogTemplate(kTemplate)->controls) {
        QWidget* w = dlg.GetDlgItem(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(dlg.GetDlgCtrlID(w), c.id);
        const QRect expected(c.x * u.baseX / 4, c.y * u.baseY / 8, c.cx * u.baseX / 4,
                             c.cy * u.baseY / 8);
        if (c.kind == ControlKind::ComboBox) {
            EXPECT_EQ(w->pos(), expected.topLeft());
            // The template height of a combo box includes its drop-down list, so the closed widget
            // is shorter than its rectangle.
            EXPECT_LT(w->height(), expected.height());  // closed, not as high as its list
        } else {
            EXPECT_EQ(w->geometry(), expected) << c.id;
        }
    }
    EXPECT_EQ(dlg.GetUpDown(kSpin)->GetBuddy(), dlg.GetEdit(kEditInt));
    // The group is found from any member: kRadioB is in the three-button group, kOther2 in the
    // two-button one.
    EXPECT_EQ(dlg.RadioGroupOf(kRadioB).size(), 3u);
    EXPECT_EQ(dlg.RadioGroupOf(kOther2).size(), 2u);
    EXPECT_EQ(dlg.GetDlgItem(999), nullptr);
}

TEST_F(DialogCore, UnknownTemplateFailsToRun) {
    CDialog dlg(4242, nullptr);
    // With no template registered under 4242, DoModal returns -1 instead of running.
    EXPECT_EQ(dlg.DoModal(), -1);
}

TEST_F(DialogCore, DataExchangeRoundTrips) {
    ExchangeDialog dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));  // OnInitDialog loads the fields
    EXPECT_EQ(dlg.GetDlgItemText(kEditInt), L"42");
    EXPECT_EQ(dlg.GetDlgItemText(kEditUInt), L"7");
    EXPECT_EQ(dlg.GetDlgItemText(kEditText), L"hello");
    EXPECT_EQ(dlg.IsDlgButtonChecked(kCheck), 1);
    EXPECT_EQ(dlg.IsDlgButtonChecked(kRadioC), 1);

    // The surrounding spaces are accepted, and 100 passes because the range 1 to 100 is inclusive.
    dlg.SetDlgItemText(kEditInt, L" 100 ");
    dlg.SetDlgItemText(kEditUInt, L"4294967295");
    dlg.SetDlgItemText(kEditText, L"ワールド");
    dlg.CheckDlgButton(kCheck, 0);
    dlg.CheckDlgButton(kRadioA, 1);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.number, 100);
    EXPECT_EQ(dlg.count, 4294967295u);
    EXPECT_EQ(dlg.text, L"ワールド");
    EXPECT_EQ(dlg.checked, 0);
    EXPECT_EQ(dlg.radio, 0);
    // Checking kRadioA unchecked kRadioC, since the buttons are in one exclusive group.
    EXPECT_EQ(dlg.IsDlgButtonChecked(kRadioC), 0);

    // No radio checked reads as -1; -1 written clears the group.
    dlg.radio = -1;
    dlg.UpdateData(FALSE);
    for (UINT id : {kRadioA, kRadioB, kRadioC}) EXPECT_EQ(dlg.IsDlgButtonChecked(id), 0);
    dlg.radio = 5;
    // The value 5 is overwritten by the read: no button is checked, so it becomes -1.
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.radio, -1);
    EXPECT_TRUE(script.ui.messageBoxes.empty());
}

TEST_F(DialogCore, DataExchangeRejectsBadInputWithAMessage) {
    struct Case {
        UINT id;
        const wchar_t* text;
        const wchar_t* message;
    };
    // Overflow gives the type message, not the range message: 2147483648 is one past the int
    // maximum, and 4294967296 is one past the unsigned maximum; -1 is refused as an unsigned
    // number.
    const Case cases[] = {
        {kEditInt, L"abc", L"Please enter an integer."},
        {kEditInt, L"", L"Please enter an integer."},
        {kEditInt, L"2147483648", L"Please enter an integer."},
        {kEditInt, L"0", L"Please enter an integer between 1 and 100."},
        {kEditInt, L"101", L"Please enter an integer between 1 and 100."},
        {kEditUInt, L"-1", L"Please enter a positive integer."},
        {kEditUInt, L"4294967296", L"Please enter a positive integer."},
        {kEditUInt, L"0", L"Please enter an integer between 1 and 4294967295."},
    };
    for (const Case& c : cases) {
        ExchangeDialog dlg;
        ASSERT_TRUE(dlg.CreateModeless(nullptr));
        // Cleared per case, so the count below covers only this exchange.
        script.ui.messageBoxes.clear();
        dlg.SetDlgItemText(c.id, c.text);
        EXPECT_FALSE(dlg.UpdateData(TRUE)) << std::string(QString::fromStdWString(c.text).toUtf8());
        ASSERT_EQ(script.ui.messageBoxes.size(), 1u);  // one message, then the exchange stops
        EXPECT_EQ(script.ui.messageBoxes[0].text, c.message);
        EXPECT_EQ(dlg.text, L"hello");  // fields after the failing one keep their values
    }
    // Messages follow the language in effect.
    ScopedLanguage ja("ja_JP.UTF-8");
    ExchangeDialog dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    script.ui.messageBoxes.clear();
    dlg.SetDlgItemText(kEditInt, L"x");
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    ASSERT_EQ(script.ui.messageBoxes.size(), 1u);
    EXPECT_EQ(script.ui.messageBoxes[0].text, L"整数を入力してください。");
}

TEST(DialogParsing, StrictDecimalNumbers) {
    int i = 0;
    unsigned u = 0;
    EXPECT_TRUE(ParseDialogInt(L"-2147483648", i));
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    EXPECT_EQ(i, -2147483647 - 1);
    EXPECT_TRUE(ParseDialogInt(L"+7", i));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(ParseDialogInt(L"1 2", i));
    EXPECT_FALSE(ParseDialogInt(L"-", i));
    // Only plain decimal is accepted: inner spaces, a lone sign and hex prefixes fail, while a
    // sign and surrounding spaces are allowed.
    EXPECT_FALSE(ParseDialogInt(L"0x10", i));
    EXPECT_TRUE(ParseDialogUInt(L" 4294967295 ", u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(ParseDialogUInt(L"99999999999999999999", u));
}

TEST_F(DialogCore, ChangeNotificationsFireOnlyForRealChanges) {
    ExchangeDialog dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    int changes = 0;
    dlg.OnEditChange(kEditText, [&] { ++changes; });
    // The text already reads "hello", so setting it again does not count as a change.
    dlg.SetDlgItemText(kEditText, L"hello");
    EXPECT_EQ(changes, 0);
    dlg.SetDlgItemText(kEditText, L"other");
    EXPECT_EQ(changes, 1);
    // An exchange writes "hello" back without telling the handler: notifications are
    // locked out while the controls are loaded.
    dlg.UpdateData(FALSE);
    EXPECT_EQ(dlg.GetDlgItemText(kEditText), L"hello");
    EXPECT_EQ(changes, 1);
    dlg.SetDlgItemText(kEditText, L"again");
    EXPECT_EQ(changes, 2);
}

TEST_F(DialogCore, UpDownStepsItsBuddyAndWraps) {
    ExchangeDialog dlg;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    CUpDown* spin = dlg.GetUpDown(kSpin);
    int changes = 0;
    dlg.OnEditChange(kEditInt, [&] { ++changes; });
    spin->SetRange(1, 100);
    // 250 is clamped to 100; then +1 wraps to 1 and -1 wraps back to 100, each changing the text,
    // which makes the three changes checked below.
    spin->SetPos(250);
    EXPECT_EQ(dlg.GetDlgItemText(kEditInt), L"100");
    spin->Step(+1);
    EXPECT_EQ(dlg.GetDlgItemText(kEditInt), L"1");
    spin->Step(-1);
    EXPECT_EQ(spin->GetPos(), 100);
    EXPECT_EQ(changes, 3);
    dlg.SetDlgItemText(kEditInt, L"50");
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // With UDS_ARROWKEYS, the Up key in the buddy steps the value from 50 to 51.
    QCoreApplication::sendEvent(dlg.GetEdit(kEditInt), &up);
    EXPECT_EQ(dlg.GetDlgItemText(kEditInt), L"51");
}

TEST_F(DialogCore, ModalEndsWithOkAndCancel) {
    {
        ExchangeDialog dlg;
        // A zero timer fires once DoModal's loop is running, and clicking OK ends it with IDOK.
        QTimer::singleShot(0, &dlg, [&] { dlg.GetButton(IDOK)->click(); });
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    {
        ExchangeDialog dlg;
        QTimer::singleShot(0, &dlg, [&] {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&dlg, &esc);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    {
        // OK with bad input keeps the dialog open; the close box cancels.
        ExchangeDialog dlg;
        QTimer::singleShot(0, &dlg, [&] {
            dlg.SetDlgItemText(kEditInt, L"zero");
            // Return presses the default OK button; "zero" fails the exchange, one message box is
            // shown and the dialog stays open until close() cancels it.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(&dlg, &enter);
            EXPECT_TRUE(dlg.isVisible());
            dlg.close();
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(script.ui.messageBoxes.size(), 1u);
    }
}

TEST_F(DialogCore, ClickWithoutHandlerRoutesToTheOwner) {
    // The owner is both a QWidget and a CWnd; GetWidget hands back itself as the widget to parent
    // to.
    struct Owner : QWidget, CWnd {
        QWidget* GetWidget() override { return this; }
    } owner;
    UINT got = 0;
    owner.OnCommand(kCheck, [&](UINT id) { got = id; });
    CDialog dlg(kTemplate, &owner);
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    // The dialog registered nothing for kCheck, so the click is passed to the owner's command
    // handler.
    dlg.GetButton(kCheck)->click();
    EXPECT_EQ(got, kCheck);
}
