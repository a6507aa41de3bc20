/*
 * Drives three small choice dialogs as a user would after Create, and checks both what the
 * controls show and what the dialogs hand back. The stream-kind dialog reads its radio choice only
 * on OK and keeps its value when the close box is used. The extract-kind dialog leaves a kind that
 * matches none of its radios untouched until one is picked. The luminance dialog clamps field
 * values to its sliders on creation and reports each real slider change to its owner as a (gamma,
 * offset) pair.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QSlider>

#include "dialogs/ExtractKindDlg.h"
#include "dialogs/LuminanceDlg.h"
#include "dialogs/StreamKindDlg.h"
#include "tests/dialogs/DormantFakes.h"

using namespace talvern::test;

TEST(StreamKind, OpensOnTheGivenKindAndOkReadsTheChoice) {
    CStreamKindDlg dlg(nullptr);
    dlg.SetVideoAudio(TRUE);
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(CStreamKindDlg::IDC_VIDEO_AUDIO));
    EXPECT_FALSE(dlg.IsDlgButtonChecked(CStreamKindDlg::IDC_VIDEO_ONLY));
    dlg.GetButton(CStreamKindDlg::IDC_VIDEO_ONLY)->click();
    // Closing the window gives IDCANCEL, so the video-only click just above is not read into the
    // value.
    dlg.close();  // the close box keeps the value
    EXPECT_EQ(dlg.GetResult(), IDCANCEL);
    EXPECT_TRUE(dlg.GetVideoAudio());
    dlg.GetButton(IDOK)->click();
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_FALSE(dlg.GetVideoAudio());
}

TEST(ExtractKind, AKindOutsideTheChoicesStaysUnlessOneIsChosen) {
    CExtractKindDlg dlg(nullptr);
    // 5 matches none of the three radios, so none starts checked, and OK with nothing picked
    // writes nothing back.
    dlg.m_nKind = 5;
    ASSERT_TRUE(dlg.Create(nullptr));
    for (UINT id :
         {CExtractKindDlg::IDC_ORIGINAL, CExtractKindDlg::IDC_WAV, CExtractKindDlg::IDC_WMA})
        EXPECT_FALSE(dlg.IsDlgButtonChecked(id));
    dlg.GetButton(IDOK)->click();
    EXPECT_EQ(dlg.m_nKind, 5);
    dlg.GetButton(CExtractKindDlg::IDC_WMA)->click();
    dlg.GetButton(IDOK)->click();
    EXPECT_EQ(dlg.m_nKind, CExtractKindDlg::kWma);

    CExtractKindDlg wav(nullptr);
    wav.m_nKind = CExtractKindDlg::kWav;
    ASSERT_TRUE(wav.Create(nullptr));
    EXPECT_TRUE(wav.IsDlgButtonChecked(CExtractKindDlg::IDC_WAV));
}

TEST(Luminance, TheOwnerHearsOfEveryChangeButNotOfTheStart) {
    FakeOwner owner;
    CLuminanceDlg dlg(nullptr, &owner);
    dlg.m_nGamma = 40;
    dlg.m_nOffset = -300;  // beyond the sliders: shown as what they hold
    ASSERT_TRUE(dlg.Create(nullptr));
    auto* gamma = qobject_cast<QSlider*>(dlg.GetDlgItem(CLuminanceDlg::IDC_GAMMA_SLIDER));
    auto* offset = qobject_cast<QSlider*>(dlg.GetDlgItem(CLuminanceDlg::IDC_OFFSET_SLIDER));
    ASSERT_TRUE(gamma && offset);
    // Create loads the sliders from the fields without telling the owner.
    EXPECT_TRUE(owner.luminance.empty());
    EXPECT_EQ(gamma->minimum(), -256);
    EXPECT_EQ(gamma->maximum(), 256);
    EXPECT_EQ(gamma->value(), 40);
    EXPECT_EQ(offset->value(), -256);
    EXPECT_EQ(dlg.GetDlgItemText(CLuminanceDlg::IDC_OFFSET), L"-256");

    gamma->setValue(41);
    gamma->setValue(41);  // no change, no call
    offset->setValue(12);
    // Each pair holds gamma and offset as they stand at that moment, so the first report still
    // carries the clamped -256.
    const std::vector<std::pair<int, int>> expected = {{41, -256}, {41, 12}};
    EXPECT_EQ(owner.luminance, expected);
    EXPECT_EQ(dlg.GetDlgItemText(CLuminanceDlg::IDC_GAMMA), L"41");
    EXPECT_EQ(dlg.GetDlgItemText(CLuminanceDlg::IDC_OFFSET), L"12");
    EXPECT_TRUE(dlg.GetEdit(CLuminanceDlg::IDC_GAMMA)->isReadOnly());
}
