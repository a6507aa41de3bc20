// The conversion run as the view starts and follows it: Play, Pause and Stop, the
// switches the run takes, what the run asks of the view and the end of the run; and
// the one place that decides what a failure stops.
#include <QApplication>
#include <algorithm>
#include <cwchar>

#include "app/TALVERNDoc.h"
#include "app/TALVERNView.h"
#include "foundation/LangString.h"
#include "foundation/PathUtil.h"
#include "foundation/ResultCodes.h"
#include "foundation/SysUtil.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiServices.h"
#include "platform/win32/ThreadRole.h"
#include "readers/DecAVIAudio.h"
#include "resources/CommandIds.h"

namespace {

constexpr UINT kStopCaption = 51201;

}  // namespace

void SystemBeep() {
    QApplication::beep();
}

// ---- Commands ----

void CTALVERNView::OnPlay() {
    CTALVERNDoc* doc = m_pDocument;
    if (!IsFileOpen()) return;
    if (doc->m_nPlayState == PlayState::Paused) {
        // The paused pass sees the change at its next poll and goes on.
        doc->m_nPlayState = PlayState::Playing;
        return;
    }
    // A stopped run that has not yet come back from the message pump.
    if (doc->IsModified()) return;
    CTALVERNDoc::BusyScope busy(*doc);
    const int start = StartFrame();
    const CConversionRun::Questions questions{&doc->m_Info, &doc->m_OutputHeader, &m_runHooks,
                                              MainWindow(), this};
    if (const int code = m_run.PrepareOutputs(TakeRunSwitches(start), questions)) {
        // A cancelled Play leaves the view as it was.
        StopOnError(code);
        return;
    }
    if (!m_bRangeMode) m_nRangeStart = start;
    doc->m_nPlayState = PlayState::Playing;
    int reached = start;
    const int code = m_run.Play(*this, &reached);
    StopOnError(code);
    FinishRun(code != 0);
}

void CTALVERNView::OnPause() {
    if (m_pDocument) {
        PlayState& state = m_pDocument->m_nPlayState;
        if (state == PlayState::Playing)
            state = PlayState::Paused;
        else if (state == PlayState::Paused)
            state = PlayState::Playing;
    }
    DrawStatus();
}

void CTALVERNView::OnStop() {
    CTALVERNDoc* doc = m_pDocument;
    if (!doc) return;
    if ((doc->m_bOutputAvi || doc->m_bOutputWmv) &&
        ShowMessageBox(this, GetMsgStopQuery(), LoadLangString(kStopCaption, kStopCaption + 1),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    doc->m_nPlayState = PlayState::Stopped;
}

// ---- The run's start and end ----

CWnd* CTALVERNView::MainWindow() {
    CWnd* main = CWnd::FromWidget(window());
    return main ? main : this;
}

CDecAVIAudioComp* CTALVERNView::AudioSource() const {
    CDecAVIAudioComp* audio = m_pDocument ? m_pDocument->GetAudioReader() : nullptr;
    return audio && audio->HasAudioStream() ? audio : nullptr;
}

int CTALVERNView::StartFrame() const {
    if (m_bRangeMode) return MovieFrame(m_nRangeStart);
    // From the last frame (or beyond) a run starts again at the first.
    return m_nCurrent > m_nCount - 2 ? m_nFirst : MovieFrame(m_nCurrent);
}

CConversionRun::Switches CTALVERNView::TakeRunSwitches(int start) const {
    const CTALVERNDoc& doc = *m_pDocument;
    CConversionRun::Switches s;
    s.bmp = doc.m_bOutputBmp, s.jpg = doc.m_bOutputJpg, s.tif = doc.m_bOutputTif,
    s.png = doc.m_bOutputPng;
    s.avi = doc.m_bOutputAvi, s.wmv = doc.m_bOutputWmv;
    s.first = start;
    // A range reaching past the movie ends at its last frame.
    s.last = std::min(m_bRangeMode ? m_nRangeEnd : m_nCount - 1, m_nCount - 1);
    s.rate = m_dRate;
    s.imageInterval = doc.m_Info.m_nImageInterval;
    s.jpegQuality = doc.m_Info.m_nJpegQuality;
    s.volume = doc.m_Info.m_nVolume;
    s.movie = doc.GetPathName();
    const std::wstring& folder = doc.m_Info.m_strOutputFolder;
    const std::wstring title = GetPathFileTitle(s.movie);
    s.imagePrefix = JoinOutputPath(folder, title);
    s.aviPath = JoinOutputPath(folder, L"Enc_" + title) + L".avi";
    s.wmvPath = JoinOutputPath(folder, L"Enc_" + title) + L".wmv";
    s.audio = AudioSource();
    s.reader = doc.m_Reader.Get();
    return s;
}

void CTALVERNView::AbandonRun() {
    if (m_pDocument && m_pDocument->IsModified()) {
        m_pDocument->m_nPlayState = PlayState::Stopped;
        return;
    }
    m_run.Abandon();
}

void CTALVERNView::FinishRun(bool failed) {
    CTALVERNDoc* doc = m_pDocument;
    doc->SetModifiedFlag(FALSE);
    m_runHooks.beep();
    const CConversionRun::Closed closed = m_run.CloseWriters();
    // A file its writer could not finish is reported, never announced as saved; after
    // a failure already reported (a full disk fails the close as well) it is only not
    // announced: one failure, one box.
    if (!failed) {
        StopOnError(closed.wmv);
        StopOnError(closed.avi);
    }
    const CConversionRun::Switches& run = m_run.GetSwitches();
    if (run.avi && closed.avi == 0) AnnounceSaved(run.aviPath);
    if (run.wmv && closed.wmv == 0) AnnounceSaved(run.wmvPath);
    doc->m_nPlayState = PlayState::Stopped;
    update();
    LayoutSlider();
}

void CTALVERNView::AnnounceSaved(const std::wstring& path) {
    ShowMessageBox(this, FormatSavedToMsg(path), LoadStringTableEntry(AFX_IDS_APP_TITLE), MB_OK);
}

// ---- What the run asks of the view ----

PassGeometry CTALVERNView::PassBegins() {
    PassGeometry geometry;
    // The clip and the size stay as they are until the pass ends.
    if (m_pDocument->IsAnyOutputOn()) m_resize.Release();
    GetSourceHeader(&geometry.source);
    geometry.output = m_pDocument->m_OutputHeader;
    geometry.clip = m_pDocument->m_ClipRect;
    return geometry;
}

int CTALVERNView::ShowRunFrame(int frame, ShownFrame* shown) {
    const int code = ShowFrameAt(frame);
    shown->bits = m_pDisplayBits;
    GetSourceHeader(&shown->header);
    return code;
}

PlayState CTALVERNView::PumpRun() {
    PumpRunMessages();
    return GetPlayState();
}

void CTALVERNView::ClockHeld(bool held) {
    if (held)
        m_stopwatch.AddElapsed();
    else
        m_stopwatch.Start();
}

void CTALVERNView::PumpRunMessages() {
    // A quit stays queued for the main loop; the run ends as after a Stop.
    if (PumpMessages() && m_pDocument) m_pDocument->m_nPlayState = PlayState::Stopped;
}

// ---- Error report ----

bool CTALVERNView::ReportError(int code) {
    TALVERN_ASSERT_UI_THREAD();
    wchar_t caption[64];
    std::swprintf(caption, std::size(caption), LoadLangString(50503, 50504).c_str(), code);
    const std::wstring text = ErrorMessageForCode(code);
    if (text.empty()) return false;
    ShowMessageBox(this, std::wstring(caption) + L"\n\n" + text, caption, MB_OK | MB_ICONSTOP);
    return true;
}

void CTALVERNView::StopOnError(int code) {
    if (ErrorMessageForCode(code).empty()) return;
    // Stopped and closed before the box shows: nothing goes on behind it.
    if (m_pDocument) m_pDocument->m_nPlayState = PlayState::Stopped;
    m_infoAvi.Release();
    ReportError(code);
    if (m_pDocument) m_pDocument->m_Info.OnEncodeError(code);
}
