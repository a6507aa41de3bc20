/*
 * Builds a wave-format chooser from the ACM format list. The constructor lists formats, converted
 * from the request's source when ACM_FORMATENUMF_CONVERT and pwfxEnum are set. It drops formats
 * larger than the caller's buffer or not convertible, and collects the distinct tag names in
 * first-seen order. OnInitDialog fills the tag combo and selects the initial format. Changing the
 * tag refills the format combo through OnTagChange, and m_shown maps each format item back to its
 * index in m_formats. OK is enabled only while a format is selected, and OnOK copies that format's
 * bytes into m_chosen.
 */
#include "dialogs/AcmFormatChooseDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <algorithm>
#include <cstring>

#include "dialogs/CodecResources.h"
#include "dialogs/DialogResources.h"

namespace {

constexpr UINT kBitsText = 51009;
constexpr UINT kMonoText = 51011;
constexpr UINT kStereoText = 51013;
constexpr UINT kChannelsText = 51015;

WAVEFORMATEX HeaderOf(const std::vector<BYTE>& block) {
    WAVEFORMATEX f{};
    // At most sizeof WAVEFORMATEX bytes are copied. A shorter block leaves the remaining fields
    // zero.
    std::memcpy(&f, block.data(), std::min(block.size(), sizeof f));
    return f;
}

// 16-bit PCM of the format's own rate and channels: what a format is written from
// when the caller names no source.
WAVEFORMATEX OwnPcm(const WAVEFORMATEX& f) {
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = f.nChannels;
    pcm.nSamplesPerSec = f.nSamplesPerSec;
    pcm.wBitsPerSample = 16;
    // For example, 2 channels at 44100 Hz give a block align of 4 and 176400 bytes per second.
    pcm.nBlockAlign = static_cast<WORD>(f.nChannels * 2);
    pcm.nAvgBytesPerSec = pcm.nBlockAlign * pcm.nSamplesPerSec;
    return pcm;
}

// 44100 as "44,100".
std::wstring Grouped(unsigned n) {
    std::wstring digits = std::to_wstring(n);
    // For example, "1234567" gets a comma at 4, giving "1234,567", and then at 1, giving
    // "1,234,567". "100" gets none, because the loop stops at 0.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), L",");
    return digits;
}

}  // namespace

CAcmFormatChooseDlg::CAcmFormatChooseDlg(const ACMFORMATCHOOSEW& request, CWnd* pParent)
    : CBaseDialog(CodecDialogTemplate(IDD), pParent), m_request(request) {
    const bool fromSource = (request.fdwEnum & ACM_FORMATENUMF_CONVERT) && request.pwfxEnum;
    for (AcmFormatDetails& d : AcmListFormats(fromSource ? request.pwfxEnum : nullptr)) {
        // A format larger than request.cbwfx would not fit the caller's buffer.
        if (d.format.size() > request.cbwfx) continue;
        const WAVEFORMATEX f = HeaderOf(d.format);
        const WAVEFORMATEX own = OwnPcm(f);
        // With a source, each format must convert from it. Without one, each format must convert
        // from 16-bit PCM of its own rate and channels.
        if (!AcmCanConvert(fromSource ? request.pwfxEnum : &own,
                           reinterpret_cast<const WAVEFORMATEX*>(d.format.data())))
            continue;
        // The linear search keeps the tags in the order they are first seen, with no duplicates.
        if (std::find(m_tags.begin(), m_tags.end(), d.tagName) == m_tags.end())
            m_tags.push_back(d.tagName);
        m_formats.push_back(std::move(d));
    }
    OnSelChange(IDC_TAG, [this] { OnTagChange(); });
    OnSelChange(IDC_FORMAT, [this] { OnFormatChange(); });
}

BOOL CAcmFormatChooseDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    if (!m_request.title.empty()) setWindowTitle(QString::fromStdWString(m_request.title));
    if (QComboBox* tags = GetComboBox(IDC_TAG)) {
        const QSignalBlocker quiet(tags);
        for (const std::wstring& t : m_tags) tags->addItem(QString::fromStdWString(t));
    }
    SelectFormat(InitialFormat());
    return TRUE;
}

int CAcmFormatChooseDlg::InitialFormat() const {
    // -1 means no format can be selected.
    if (m_formats.empty()) return -1;
    const WAVEFORMATEX* want = m_request.pwfx;
    // Without the init style, without a format, or with tag 0, the first listed format is chosen.
    if (!(m_request.fdwStyle & ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT) || !want ||
        want->wFormatTag == 0)
        return 0;
    // The format given, or else the nearest of its tag.
    const size_t bytes = std::min<size_t>(AcmFormatBlockSize(want), m_request.cbwfx);
    int best = 0, bestScore = -1;
    for (size_t i = 0; i < m_formats.size(); ++i) {
        const WAVEFORMATEX f = HeaderOf(m_formats[i].format);
        if (f.wFormatTag != want->wFormatTag) continue;
        const bool same = m_formats[i].format.size() >= bytes &&
                          std::memcmp(m_formats[i].format.data(), want, bytes) == 0;
        // An exact byte match (8) outweighs every other combination (4 + 2 + 1 = 7), and rate then
        // outweighs channels and bits. The strict > keeps the earliest format on a tie. If no
        // format has the tag, the result stays 0.
        const int score = (same ? 8 : 0) + (f.nSamplesPerSec == want->nSamplesPerSec ? 4 : 0) +
                          (f.nChannels == want->nChannels ? 2 : 0) +
                          (f.wBitsPerSample == want->wBitsPerSample ? 1 : 0);
        if (score > bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

void CAcmFormatChooseDlg::SelectFormat(int index) {
    QComboBox* tags = GetComboBox(IDC_TAG);
    if (!tags) return;
    if (index >= 0) {
        // Every format's tag name was added to m_tags in the constructor, so this find succeeds.
        const auto tag = std::find(m_tags.begin(), m_tags.end(), m_formats[index].tagName);
        const QSignalBlocker quiet(tags);
        tags->setCurrentIndex(static_cast<int>(tag - m_tags.begin()));
    }
    // The format list is rebuilt for the current tag before the requested format is looked up.
    // With index -1 the lookup fails, and the first item stays selected.
    OnTagChange();
    const auto shown = std::find(m_shown.begin(), m_shown.end(), index);
    if (QComboBox* formats = GetComboBox(IDC_FORMAT); formats && shown != m_shown.end())
        formats->setCurrentIndex(static_cast<int>(shown - m_shown.begin()));
}

void CAcmFormatChooseDlg::OnTagChange() {
    QComboBox* tags = GetComboBox(IDC_TAG);
    QComboBox* formats = GetComboBox(IDC_FORMAT);
    if (!tags || !formats) return;
    const int tag = tags->currentIndex();
    {
        const QSignalBlocker quiet(formats);
        formats->clear();
        m_shown.clear();
        // With no tag selected (-1), the format list stays empty.
        for (size_t i = 0; tag >= 0 && i < m_formats.size(); ++i) {
            if (m_formats[i].tagName != m_tags[tag]) continue;
            m_shown.push_back(static_cast<int>(i));
            formats->addItem(
                QString::fromStdWString(DescribeAttributes(HeaderOf(m_formats[i].format))));
        }
        formats->setCurrentIndex(m_shown.empty() ? -1 : 0);
    }
    // This is called explicitly because the blocker kept the combo from announcing its new
    // selection.
    OnFormatChange();
}

int CAcmFormatChooseDlg::SelectedFormat() const {
    const QComboBox* formats = GetComboBox(IDC_FORMAT);
    const int sel = formats ? formats->currentIndex() : -1;
    // The combo row is mapped back to an index in m_formats, or -1.
    return sel >= 0 && sel < static_cast<int>(m_shown.size()) ? m_shown[sel] : -1;
}

void CAcmFormatChooseDlg::OnFormatChange() {
    EnableDlgItem(IDOK, SelectedFormat() >= 0);
}

void CAcmFormatChooseDlg::OnOK() {
    const int sel = SelectedFormat();
    // With no selection, the dialog stays open.
    if (sel < 0) return;
    m_chosen = m_formats[sel].format;
    EndDialog(IDOK);
}

std::wstring CAcmFormatChooseDlg::DescribeAttributes(const WAVEFORMATEX& f) {
    std::wstring text = Grouped(f.nSamplesPerSec) + L" Hz";
    // The bits are left out when the format gives 0 bits per sample.
    if (f.wBitsPerSample != 0) text += L", " + DialogTextWithNumber(kBitsText, f.wBitsPerSample);
    text += L", ";
    if (f.nChannels == 1)
        text += DialogText(kMonoText);
    else if (f.nChannels == 2)
        text += DialogText(kStereoText);
    else
        text += DialogTextWithNumber(kChannelsText, f.nChannels);
    // The result is rounded to the nearest kbit. For example, 176400 bytes/s × 8 = 1411200, plus
    // 500, divided by 1000 gives 1411 kbit/s.
    const unsigned long long kbits =
        (static_cast<unsigned long long>(f.nAvgBytesPerSec) * 8 + 500) / 1000;
    return text + L", " + std::to_wstring(kbits) + L" kbit/s";
}
