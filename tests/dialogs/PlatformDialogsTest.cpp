// The dialogs the audio and video layers show: formats chosen in the chooser are
// ones the audio layer then converts to, and a compressor's configuration reaches
// its state only within the limits the state accepts.
#include <QComboBox>
#include <QLineEdit>
#include <cmath>
#include <cstring>

#include "dialogs/AcmFormatChooseDlg.h"
#include "dialogs/PlatformDialogs.h"
#include "dialogs/VcmAboutDlg.h"
#include "dialogs/VcmConfigureDlg.h"
#include "platform/ui/UpDown.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "writers/WavACM.h"
#include "writers/WaveFileACM.h"

using namespace dialogs_test;

namespace {

// Output callback that adds each block's size to the int64_t behind user and reports every byte as
// taken.
int Swallow(const void*, int bytes, void* user) {
    *static_cast<int64_t*>(user) += bytes;
    return bytes;
}

// Converts one second of a tone from 16-bit stereo 44.1 kHz into target; the bytes
// the stream handed out, or -1 when the audio layer refused.
int64_t Convert(const std::vector<BYTE>& target) {
    CWavACM acm;
    acm.SetPCMFormat(44100, 16, 2);
    acm.SetTargetFormat(reinterpret_cast<const WAVEFORMATEX*>(target.data()));
    if (!acm.PrepareWriteFormats()) return -1;
    // Write streams are opened only when TargetFormatRef yields a true value; otherwise writing
    // goes ahead without opening them.
    if (*acm.TargetFormatRef() && !acm.OpenWriteStreams()) return -1;
    // One second of 44.1 kHz stereo is 44100 * 2 samples, 176400 bytes, of a sine at 0.03 radians
    // per sample with amplitude 8000, well inside the 16-bit range.
    std::vector<int16_t> pcm(44100 * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(8000 * std::sin(i * 0.03));
    int64_t out = 0;
    const int bytes = static_cast<int>(pcm.size() * 2);
    // A short write or a failed flush counts as a refusal, so a positive result means the whole
    // second went through.
    if (acm.Write(pcm.data(), bytes, Swallow, &out) != bytes || !acm.Flush(Swallow, &out))
        return -1;
    return out;
}

WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels) {
    // Block align is channels * bits / 8 and the byte rate follows from it; 44100 Hz, 16 bit
    // stereo gives 4 and 176400.
    WAVEFORMATEX f{
        WAVE_FORMAT_PCM, channels, rate, 0, static_cast<WORD>(channels * bits / 8), bits, 0};
    f.nAvgBytesPerSec = f.nBlockAlign * rate;
    return f;
}

class PlatformDialogsTest : public DialogFixture {
protected:
    // Installs the dialogs the audio and video layers call; TearDown passes nullptr to both
    // setters before the base fixture tears down, so no later test reaches them.
    void SetUp() override {
        DialogFixture::SetUp();
        InstallPlatformDialogs();
    }
    void TearDown() override {
        AcmSetFormatChooser(nullptr);
        VcmSetDialogs(nullptr);
        DialogFixture::TearDown();
    }
};

}  // namespace

TEST_F(PlatformDialogsTest, EveryOfferedFormatIsOneTheAudioLayerConvertsTo) {
    WAVEFORMATEX source = Pcm(44100, 16, 2);
    // With ACM_FORMATENUMF_CONVERT and the PCM source, the list holds formats the source converts
    // to that fit the 256-byte block.
    std::vector<BYTE> block(256);
    ACMFORMATCHOOSEW request{};
    request.pwfx = reinterpret_cast<WAVEFORMATEX*>(block.data());
    request.cbwfx = static_cast<DWORD>(block.size());
    request.fdwEnum = ACM_FORMATENUMF_CONVERT;
    request.pwfxEnum = &source;
    CAcmFormatChooseDlg dlg(request, nullptr);
    // More than 20 entries guards against a trivially short list before each one is converted for
    // real.
    ASSERT_GT(dlg.Formats().size(), 20u);
    for (const AcmFormatDetails& d : dlg.Formats())
        EXPECT_GT(Convert(d.format), 0)
            << QString::fromStdWString(d.tagName + L" " + d.description).toStdString();
}

TEST_F(PlatformDialogsTest, TheChoiceThroughTheAudioLayerComesBackWhole) {
    // The handler runs on the chooser that ChooseFormat opens below, picking IMA ADPCM at 22,050
    // Hz, 4 bit, stereo and accepting.
    WhenShown<CAcmFormatChooseDlg>([](CAcmFormatChooseDlg& c) {
        QComboBox* tags = c.GetComboBox(CAcmFormatChooseDlg::IDC_TAG);
        tags->setCurrentIndex(tags->findText(QStringLiteral("IMA ADPCM")));
        QComboBox* formats = c.GetComboBox(CAcmFormatChooseDlg::IDC_FORMAT);
        formats->setCurrentIndex(
            formats->findText(QStringLiteral("22,050 Hz, 4 Bit, Stereo"), Qt::MatchStartsWith));
        c.OnOK();
    });
    CWavACM acm;
    acm.SetPCMFormat(44100, 16, 2);
    ASSERT_TRUE(acm.ChooseFormat(nullptr));
    const WAVEFORMATEX* chosen = acm.GetTargetFormat();
    EXPECT_EQ(chosen->wFormatTag, WAVE_FORMAT_IMA_ADPCM);
    EXPECT_EQ(chosen->nSamplesPerSec, 22050u);
    EXPECT_EQ(chosen->nChannels, 2);
    EXPECT_EQ(chosen->cbSize, 2) << "with its samples-per-block word";
    // The 18-byte WAVEFORMATEX header plus the 2 extra bytes cbSize announces makes 20, the whole
    // format copied for conversion and the later comparison.
    std::vector<BYTE> whole(reinterpret_cast<const BYTE*>(chosen),
                            reinterpret_cast<const BYTE*>(chosen) + 20);
    EXPECT_GT(Convert(whole), 0);

    // The next choice opens on it; a cancel keeps it.
    WhenShown<CAcmFormatChooseDlg>([](CAcmFormatChooseDlg& c) {
        EXPECT_EQ(c.GetComboBox(CAcmFormatChooseDlg::IDC_TAG)->currentText(),
                  QStringLiteral("IMA ADPCM"));
        EXPECT_TRUE(c.GetComboBox(CAcmFormatChooseDlg::IDC_FORMAT)
                        ->currentText()
                        .startsWith(QStringLiteral("22,050 Hz")));
        c.close();
    });
    // A closed chooser makes ChooseFormat return false, and memcmp confirms the held target is
    // byte for byte the earlier choice.
    EXPECT_FALSE(acm.ChooseFormat(nullptr));
    EXPECT_EQ(std::memcmp(acm.GetTargetFormat(), whole.data(), whole.size()), 0);
}

// Audio of a rate, width or channel count the fixed list lacks (a recorder's 24 kHz)
// opens the chooser on its own PCM format, and OK writes the WAV file in it.
TEST_F(PlatformDialogsTest, TheChooserOpensOnTheSourcesOwnPcmWhateverItsRate) {
    struct Case {
        WAVEFORMATEX source;
        const char* shown;
    };
    const Case cases[] = {{Pcm(24000, 16, 2), "24,000 Hz, 16 Bit, Stereo"},
                          {Pcm(12000, 16, 1), "12,000 Hz, 16 Bit, Mono"},
                          {Pcm(48000, 24, 2), "48,000 Hz, 24 Bit, Stereo"},
                          {Pcm(22050, 16, 1), "22,050 Hz, 16 Bit, Mono"}};  // listed already: once
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // listed starts at -1 so a chooser that never opened fails the check for 1; the handler
        // counts entries beginning with the expected text.
        int listed = -1;
        WhenShown<CAcmFormatChooseDlg>([&](CAcmFormatChooseDlg& d) {
            EXPECT_EQ(d.GetComboBox(CAcmFormatChooseDlg::IDC_TAG)->currentText(),
                      QStringLiteral("PCM"));
            QComboBox* formats = d.GetComboBox(CAcmFormatChooseDlg::IDC_FORMAT);
            EXPECT_TRUE(formats->currentText().startsWith(QLatin1String(c.shown)))
                << formats->currentText().toStdString();
            listed = 0;
            for (int i = 0; i < formats->count(); ++i)
                listed += formats->itemText(i).startsWith(QLatin1String(c.shown));
            d.OnOK();
        });
        const std::filesystem::path file = dir.path() / "out.wav";
        CWaveFileACM wav;
        wav.SetSourceFormat(&c.source);
        ASSERT_TRUE(wav.ChooseFormat(nullptr));
        EXPECT_EQ(listed, 1);
        ASSERT_TRUE(wav.OpenWrite(file.wstring().c_str()));
        // One second of constant bytes at the source's byte rate, so ffprobe should report a
        // duration in samples equal to the rate.
        const std::vector<BYTE> second(c.source.nAvgBytesPerSec, 0x40);
        EXPECT_EQ(wav.Write(second.data(), static_cast<int>(second.size())),
                  static_cast<int>(second.size()));
        wav.Close();
        std::string probe;
        ASSERT_EQ(talvern::test::RunCommand(
                      "ffprobe -v error -show_entries stream=sample_rate,channels,duration_ts "
                      "-of csv=p=0 " +
                          talvern::test::ShellQuote(file.string()),
                      &probe),
                  0);
        const std::string rate = std::to_string(c.source.nSamplesPerSec);
        // For the first case the expected line is "24000,2,24000\n".
        EXPECT_EQ(probe, rate + "," + std::to_string(c.source.nChannels) + "," + rate + "\n");
    }
}

TEST_F(PlatformDialogsTest, TheChooserOffersOnlyWhatFitsTheCallersBlock) {
    WAVEFORMATEX start = Pcm(22050, 8, 1);
    ACMFORMATCHOOSEW request{};
    // INITTOWFXSTRUCT opens on the 8-bit mono start format, and cbwfx limits offers to formats
    // that fit in sizeof start, which leaves MPEG Layer-3 out of the tag list.
    request.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
    request.pwfx = &start;
    request.cbwfx = sizeof start;
    CAcmFormatChooseDlg dlg(request, nullptr);
    ASSERT_FALSE(dlg.Formats().empty());
    for (const AcmFormatDetails& d : dlg.Formats()) EXPECT_LE(d.format.size(), sizeof start);
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    EXPECT_EQ(
        dlg.GetComboBox(CAcmFormatChooseDlg::IDC_TAG)->findText(QStringLiteral("MPEG Layer-3")),
        -1);
    EXPECT_EQ(dlg.GetComboBox(CAcmFormatChooseDlg::IDC_TAG)->currentText(), QStringLiteral("PCM"));
    EXPECT_EQ(dlg.GetComboBox(CAcmFormatChooseDlg::IDC_FORMAT)->currentText(),
              QStringLiteral("22,050 Hz, 8 Bit, Mono, 176 kbit/s"));
}

TEST_F(PlatformDialogsTest, ConfigurationTakesOnlyWhatTheStateAccepts) {
    HIC x264 = ICOpen(ICTYPE_VIDEO, MAKEFOURCC('H', '2', '6', '4'), ICMODE_COMPRESS);
    ASSERT_TRUE(ICQueryConfigure(x264));
    WhenShown<CVcmConfigureDlg>([this](CVcmConfigureDlg& c) {
        QComboBox* speeds = c.GetComboBox(CVcmConfigureDlg::IDC_SPEED);
        EXPECT_EQ(speeds->count(), 11) << "default and 0..9";
        // Index 10 is the last of the 11 entries.
        speeds->setCurrentIndex(10);
        c.GetEdit(CVcmConfigureDlg::IDC_QUANT)->setText(QStringLiteral("52"));
        c.OnOK();
        EXPECT_EQ(c.GetResult(), 0) << "refused: the state takes 0..51";
        EXPECT_EQ(script.ui.messageBoxes.size(), 1u);
        c.GetEdit(CVcmConfigureDlg::IDC_QUANT)->setText(QStringLiteral("30"));
        c.OnOK();
    });
    // OK accepted on the second try gives ICERR_OK; the next opening must show index 10 and 30,
    // and closing it gives ICERR_CANTUPDATE.
    EXPECT_EQ(ICConfigure(x264, nullptr), ICERR_OK);
    WhenShown<CVcmConfigureDlg>([](CVcmConfigureDlg& c) {
        EXPECT_EQ(c.GetComboBox(CVcmConfigureDlg::IDC_SPEED)->currentIndex(), 10)
            << "opens on the options held";
        EXPECT_EQ(c.GetDlgItemText(CVcmConfigureDlg::IDC_QUANT), L"30");
        c.close();
    });
    EXPECT_EQ(ICConfigure(x264, nullptr), ICERR_CANTUPDATE);
    ICClose(x264);

    HIC mjpg = ICOpen(ICTYPE_VIDEO, MAKEFOURCC('M', 'J', 'P', 'G'), ICMODE_COMPRESS);
    WhenShown<CVcmConfigureDlg>([](CVcmConfigureDlg& c) {
        // For MJPG the speed list is disabled and the quantizer spin tops out at 31; cancelling
        // also gives ICERR_CANTUPDATE.
        EXPECT_FALSE(c.GetDlgItem(CVcmConfigureDlg::IDC_SPEED)->isEnabled());
        EXPECT_EQ(c.GetUpDown(CVcmConfigureDlg::IDC_QUANT_SPIN)->GetUpper(), 31);
        c.OnCancel();
    });
    EXPECT_EQ(ICConfigure(mjpg, nullptr), ICERR_CANTUPDATE);
    WhenShown<CVcmAboutDlg>([](CVcmAboutDlg& a) {
        EXPECT_EQ(a.GetDlgItemText(CVcmAboutDlg::IDC_DESCRIPTION), L"Motion JPEG");
        EXPECT_EQ(a.GetDlgItemText(CVcmAboutDlg::IDC_HANDLER), L"Handler: MJPG");
        a.OnOK();
    });
    EXPECT_EQ(ICAbout(mjpg, nullptr), ICERR_OK);
    ICClose(mjpg);
}
