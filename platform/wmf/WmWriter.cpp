/*
 * Implements the writer. A profile becomes one input per media type, each input is given an
 * accepted media type, and BeginWriting creates an encoder per input and the output file. Samples
 * reach an encoder through WriteSample. For an input with a preprocessing pass, they first go
 * through the IWMWriterPreprocess wrapper, which forwards to SetPasses, BeginAnalysis, Analyse and
 * EndAnalysis. Each input's Pass moves from None or Wanted to Running and then Done. The
 * statistics saved at Done feed the writing pass, which StartFile opens together with the file
 * header on the first written sample. EndWriting drains everything, and Reset returns the writer
 * to its state before BeginWriting.
 */
#include "platform/wmf/WmWriter.h"

#include <algorithm>

#include "platform/win32/WideChar.h"
#include "platform/wmf/WmEncoder.h"

namespace {

// These cap the size of a copied format block and of a single sample buffer; at most kSamplePool
// buffers are kept for reuse.
constexpr ULONG kMaxFormatBytes = 4096;
constexpr DWORD kMaxSampleBytes = 256u << 20;
constexpr size_t kSamplePool = 4;

// A bit-rate-driven VBR stream cannot be encoded without its analysis pass.
bool NeedsAnalysis(const WmStreamConfig& c) {
    // Quality-based VBR (nonzero vbrQuality) and constant rate can be written directly.
    return c.vbr && c.vbrQuality == 0;
}

}  // namespace

// config is the chosen profile stream, and type with format holds the accepted media type, with
// format as its own copy. The encoder exists only between BeginWriting and Reset, and stats keeps
// the analysis output until the writing pass opens.
struct IWMWriter::Input {
    WmStreamConfig config;
    WM_MEDIA_TYPE type{};
    std::vector<BYTE> format;
    bool typed = false;
    std::unique_ptr<WmStreamEncoder> encoder;
    Pass pass = Pass::None;
    std::string stats;
};

// ---------------------------------------------------------------- input properties

IWMInputMediaProps::IWMInputMediaProps(const GUID& major) {
    m_type.majortype = major;
}

HRESULT IWMInputMediaProps::GetType(GUID* type) const {
    if (!type) return E_POINTER;
    *type = m_type.majortype;
    return S_OK;
}

HRESULT IWMInputMediaProps::SetMediaType(const WM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    if (type->cbFormat > kMaxFormatBytes || (type->cbFormat && !type->pbFormat))
        return E_INVALIDARG;
    // The format bytes are copied into the props' own storage, so the caller's buffer is not
    // needed after this call.
    m_format.assign(type->pbFormat, type->pbFormat + type->cbFormat);
    m_type = *type;
    m_type.pUnk = nullptr;
    m_type.pbFormat = nullptr;  // the copy in m_format is the one that counts
    m_hasType = true;
    return S_OK;
}

// ---------------------------------------------------------------- sample buffers

HRESULT INSSBuffer::GetBufferAndLength(BYTE** buffer, DWORD* length) {
    // The pointer is into the buffer's own storage and stays valid while the buffer is not
    // resized. length is the used part, not the capacity.
    if (!buffer || !length) return E_POINTER;
    *buffer = m_bytes.data();
    *length = m_length;
    return S_OK;
}

HRESULT INSSBuffer::GetMaxLength(DWORD* length) const {
    if (!length) return E_POINTER;
    *length = static_cast<DWORD>(m_bytes.size());
    return S_OK;
}

HRESULT INSSBuffer::SetLength(DWORD length) {
    // The length can change only within the allocated bytes.
    if (length > m_bytes.size()) return E_INVALIDARG;
    m_length = length;
    return S_OK;
}

// ---------------------------------------------------------------- preprocessing

IWMWriterPreprocess::IWMWriterPreprocess(IWMWriter* writer) : m_writer(writer) {
    // The wrapper keeps a reference to the writer for as long as it lives.
    m_writer->AddRef();
}
IWMWriterPreprocess::~IWMWriterPreprocess() {
    m_writer->Release();
}

// The second argument of these calls is ignored, and each call goes to the matching per-input
// method of the writer.
HRESULT IWMWriterPreprocess::GetMaxPreprocessingPasses(DWORD input, DWORD, DWORD* passes) {
    return m_writer->GetMaxPasses(input, passes);
}
HRESULT IWMWriterPreprocess::SetNumPreprocessingPasses(DWORD input, DWORD, DWORD passes) {
    return m_writer->SetPasses(input, passes);
}
HRESULT IWMWriterPreprocess::BeginPreprocessingPass(DWORD input, DWORD) {
    return m_writer->BeginAnalysis(input);
}
HRESULT IWMWriterPreprocess::PreprocessSample(DWORD input, QWORD time, DWORD, INSSBuffer* sample) {
    return m_writer->Analyse(input, time, sample);
}
HRESULT IWMWriterPreprocess::EndPreprocessingPass(DWORD input, DWORD) {
    return m_writer->EndAnalysis(input);
}

// ---------------------------------------------------------------- writer

HRESULT WMCreateWriter(void*, IWMWriter** writer) {
    if (!writer) return E_POINTER;
    *writer = new IWMWriter;
    return S_OK;
}

IWMWriter::IWMWriter() = default;

// Reset drops the encoders and the file first. Each pooled buffer then gives up only the pool's
// reference.
IWMWriter::~IWMWriter() {
    Reset();
    WmSafeRelease(m_profile);
    for (INSSBuffer* s : m_spareSamples) s->Release();
}

HRESULT IWMWriter::QueryInterface(WmInterface iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each query for the preprocess interface builds a new wrapper rather than returning this
    // object.
    if (iid == WmInterface::WriterPreprocess) {
        *out = new IWMWriterPreprocess(this);
        return S_OK;
    }
    if (iid != WmInterface::Unknown && iid != WmInterface::Writer) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
}

IWMWriter::Input* IWMWriter::Find(DWORD input) {
    // An index out of range gives nullptr, which callers turn into E_INVALIDARG.
    return input < m_inputs.size() ? m_inputs[input].get() : nullptr;
}

bool IWMWriter::AnalysisRunning() const {
    return std::any_of(m_inputs.begin(), m_inputs.end(),
                       [](const auto& in) { return in->pass == Pass::Running; });
}

HRESULT IWMWriter::SetProfile(IWMProfile* profile) {
    if (!profile) return E_POINTER;
    // The profile cannot change while writing, because the inputs, their encoders and the file are
    // all built from it.
    if (m_writing) return WMF_E_INVALID_REQUEST;
    profile->AddRef();
    WmSafeRelease(m_profile);
    m_profile = profile;
    // Clearing the inputs drops any media types set under the previous profile, so SetInputProps
    // must be called again.
    m_inputs.clear();
    // One input per media type; of several streams of one type (a multiple-bit-rate
    // profile) the one with the highest rate is written.
    for (const WmStreamConfig& s : profile->streams) {
        auto same = std::find_if(m_inputs.begin(), m_inputs.end(), [&](const auto& in) {
            return in->config.majorType == s.majorType;
        });
        // Example: two streams of one type at 100000 and 300000 keep the 300000 config, and on
        // equal rates the first stays. Input indices follow the order in which each type first
        // appears.
        if (same == m_inputs.end()) {
            m_inputs.push_back(std::make_unique<Input>());
            m_inputs.back()->config = s;
        } else if (s.bitrate > (*same)->config.bitrate) {
            (*same)->config = s;
        }
    }
    return S_OK;
}

HRESULT IWMWriter::SetOutputFilename(const wchar_t* path) {
    if (!path || !*path) return E_INVALIDARG;
    if (m_writing) return WMF_E_INVALID_REQUEST;
    m_path = path;
    return S_OK;
}

HRESULT IWMWriter::GetInputCount(DWORD* count) const {
    if (!count) return E_POINTER;
    if (!m_profile) return WMF_E_INVALID_REQUEST;
    *count = static_cast<DWORD>(m_inputs.size());
    return S_OK;
}

HRESULT IWMWriter::GetInputProps(DWORD input, IWMInputMediaProps** props) {
    if (!props) return E_POINTER;
    *props = nullptr;
    Input* in = Find(input);
    if (!in) return E_INVALIDARG;
    // The props object is new and holds a copy of the accepted type, so changing it has no effect
    // until it is passed to SetInputProps.
    auto* p = new IWMInputMediaProps(in->config.majorType);
    if (in->typed) {
        WM_MEDIA_TYPE t = in->type;
        t.pbFormat = in->format.data();
        p->SetMediaType(&t);
    }
    *props = p;
    return S_OK;
}

HRESULT IWMWriter::SetInputProps(DWORD input, IWMInputMediaProps* props) {
    Input* in = Find(input);
    if (!in || !props) return E_INVALIDARG;
    if (m_writing) return WMF_E_INVALID_REQUEST;
    if (!props->HasMediaType()) return WMF_E_INVALID_INPUT_FORMAT;
    const WM_MEDIA_TYPE& t = props->MediaType();
    const std::vector<BYTE>& f = props->Format();
    // A video input accepts only a video-info type, and an audio input accepts only PCM in a
    // WAVEFORMATEX. Either way, the format bytes must hold at least a full header.
    bool ok = false;
    if (in->config.Kind() == WmStreamKind::Video && t.majortype == WMMEDIATYPE_Video &&
        t.formattype == WMFORMAT_VideoInfo && f.size() >= sizeof(WMVIDEOINFOHEADER)) {
        WMVIDEOINFOHEADER vih;
        // The header is copied out with memcpy instead of being read in place from the byte
        // vector.
        std::memcpy(&vih, f.data(), sizeof vih);
        ok = WmVideoInputSupported(t.subtype, vih.bmiHeader);
    } else if (in->config.Kind() == WmStreamKind::Audio && t.majortype == WMMEDIATYPE_Audio &&
               t.subtype == WMMEDIASUBTYPE_PCM && t.formattype == WMFORMAT_WaveFormatEx &&
               f.size() >= sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, f.data(), sizeof wfx);
        ok = WmAudioInputSupported(wfx);
    }
    if (!ok) return WMF_E_INVALID_INPUT_FORMAT;
    // The type and format are copied, so the props object can be released afterwards.
    in->type = t;
    in->format = f;
    in->typed = true;
    return S_OK;
}

HRESULT IWMWriter::BeginWriting() {
    if (m_writing) return WMF_E_INVALID_REQUEST;
    if (!m_profile || m_path.empty() || m_inputs.empty()) return WMF_E_INVALID_REQUEST;
    for (const auto& in : m_inputs) {
        // Every input must be typed before any encoder is made, so a failure here leaves no
        // encoders behind.
        if (!in->typed) return WMF_E_INVALID_INPUT_FORMAT;
    }
    for (const auto& in : m_inputs) {
        if (in->config.Kind() == WmStreamKind::Video) {
            WMVIDEOINFOHEADER vih;
            // typed means the format holds at least a full header, as SetInputProps checked.
            std::memcpy(&vih, in->format.data(), sizeof vih);
            in->encoder = WmCreateVideoEncoder(in->config, in->type.subtype, vih);
        } else {
            WAVEFORMATEX wfx;
            std::memcpy(&wfx, in->format.data(), sizeof wfx);
            in->encoder = WmCreateAudioEncoder(in->config, wfx);
        }
        // Pass state and statistics from an earlier session are cleared.
        in->pass = Pass::None;
        in->stats.clear();
    }
    m_file = std::make_unique<WmAsfFile>();
    const HRESULT hr = m_file->Create(WideToUtf8(m_path));
    if (FAILED(hr)) {
        // On failure, Reset discards the encoders just made, so BeginWriting can be called again.
        Reset();
        return hr;
    }
    m_writing = true;
    // The header is not written yet; StartFile writes it on the first sample or at EndWriting.
    m_fileStarted = false;
    return S_OK;
}

// Opens the writing pass of every input and writes the file header. Deferred to the
// first written sample so that analysis passes can run before it.
HRESULT IWMWriter::StartFile() {
    // Runs only once per session. On any failure, m_fileStarted stays false.
    if (m_fileStarted) return S_OK;
    for (const auto& in : m_inputs) {
        // Statistics from the analysis pass, or an empty string when there was none, go to the
        // writing pass. Stream indices are handed out in input order.
        HRESULT hr = in->encoder->Open(WmPassMode::Writing, in->stats);
        if (FAILED(hr)) return hr;
        const int stream = m_file->AddStream(in->encoder->Context());
        if (stream < 0) return E_FAIL;
        in->encoder->SetOutput(m_file.get(), stream);
    }
    const HRESULT hr = m_file->WriteHeader();
    if (SUCCEEDED(hr)) m_fileStarted = true;
    return hr;
}

HRESULT IWMWriter::AllocateSample(DWORD size, INSSBuffer** sample) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    // An oversized request fails before any buffer is touched.
    if (size > kMaxSampleBytes) return E_OUTOFMEMORY;
    // A kept buffer whose only reference is ours is free to hand out again; when all
    // are in use the sample gets a buffer of its own.
    INSSBuffer* s = nullptr;
    for (INSSBuffer* spare : m_spareSamples) {
        // A reference count of 1 means only the pool still holds this buffer.
        if (spare->RefCount() == 1) {
            s = spare;
            break;
        }
    }
    // New pooled buffers are added until the pool is full; after that, each extra sample gets a
    // buffer of its own.
    if (!s && m_spareSamples.size() < kSamplePool) {
        s = new INSSBuffer;
        m_spareSamples.push_back(s);
    }
    if (s) {
        // The caller's reference is added on top of the pool's, so the buffer counts as busy until
        // the caller releases it.
        s->AddRef();
    } else {
        s = new INSSBuffer;
    }
    // Buffers only grow, and the length is set to the request. Example: a 4096-byte spare asked
    // for 1000 bytes keeps 4096 bytes with a length of 1000.
    if (s->m_bytes.size() < size) s->m_bytes.resize(size);
    s->m_length = size;
    *sample = s;
    return S_OK;
}

HRESULT IWMWriter::WriteSample(DWORD input, QWORD time, DWORD, INSSBuffer* sample) {
    Input* in = Find(input);
    if (!in || !sample) return E_INVALIDARG;
    // Writing is refused while any input is analysing, and for an input whose analysis pass was
    // requested but not begun.
    if (!m_writing || AnalysisRunning() || in->pass == Pass::Wanted) return WMF_E_INVALID_REQUEST;
    // A bit-rate VBR input must have finished its analysis pass first.
    if (NeedsAnalysis(in->config) && in->pass != Pass::Done) return WMF_E_NEEDS_ANALYSIS_PASS;
    // The first accepted sample opens the writing pass and writes the header, after which
    // SetPasses is refused.
    HRESULT hr = StartFile();
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    DWORD length = 0;
    sample->GetBufferAndLength(&data, &length);
    return in->encoder->Encode(data, length, time);
}

HRESULT IWMWriter::EndWriting() {
    if (!m_writing) return WMF_E_INVALID_REQUEST;
    HRESULT result = S_OK;
    // Only the first failure is recorded, while every later step still runs.
    auto keep = [&](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    };
    for (const auto& in : m_inputs) {
        // An analysis pass still open is closed without keeping its statistics.
        if (in->pass == Pass::Running) in->encoder->Close();
    }
    // The header is written even when no sample was, so the file still gets its streams.
    keep(StartFile());
    // Encoders are drained only if the writing pass was opened.
    if (m_fileStarted) {
        for (const auto& in : m_inputs) keep(in->encoder->Finish());
    }
    keep(m_file->Finish());
    // Reset runs whatever the result, so the writer can begin again.
    Reset();
    return result;
}

void IWMWriter::Reset() {
    for (const auto& in : m_inputs) {
        in->encoder.reset();
        in->pass = Pass::None;
        in->stats.clear();
    }
    m_file.reset();
    m_writing = false;
    m_fileStarted = false;
}

HRESULT IWMWriter::GetMaxPasses(DWORD input, DWORD* passes) {
    if (!passes) return E_POINTER;
    if (!Find(input)) return E_INVALIDARG;
    *passes = 1;
    return S_OK;
}

HRESULT IWMWriter::SetPasses(DWORD input, DWORD passes) {
    Input* in = Find(input);
    if (!in) return E_INVALIDARG;
    if (passes > 1) return E_INVALIDARG;
    // Passes can be set only after BeginWriting, before the first written sample, and not while
    // the input's pass is running.
    if (!m_writing || m_fileStarted || in->pass == Pass::Running) return WMF_E_INVALID_REQUEST;
    // Passing 0 cancels a pass that was wanted.
    in->pass = passes ? Pass::Wanted : Pass::None;
    return S_OK;
}

HRESULT IWMWriter::BeginAnalysis(DWORD input) {
    Input* in = Find(input);
    if (!in) return E_INVALIDARG;
    if (!m_writing || in->pass != Pass::Wanted) return WMF_E_INVALID_REQUEST;
    // The analysis pass opens with no statistics given in.
    const HRESULT hr = in->encoder->Open(WmPassMode::Analysis, std::string());
    if (FAILED(hr)) return hr;
    in->pass = Pass::Running;
    return S_OK;
}

HRESULT IWMWriter::Analyse(DWORD input, QWORD time, INSSBuffer* sample) {
    Input* in = Find(input);
    if (!in || !sample) return E_INVALIDARG;
    if (in->pass != Pass::Running) return WMF_E_INVALID_REQUEST;
    BYTE* data = nullptr;
    DWORD length = 0;
    sample->GetBufferAndLength(&data, &length);
    // Analysis samples go through the same Encode call; in Analysis mode the encoder only gathers
    // statistics.
    return in->encoder->Encode(data, length, time);
}

HRESULT IWMWriter::EndAnalysis(DWORD input) {
    Input* in = Find(input);
    if (!in) return E_INVALIDARG;
    if (in->pass != Pass::Running) return WMF_E_INVALID_REQUEST;
    // The statistics are taken even if draining failed. The encoder is then closed so it can be
    // opened again for the writing pass. The input is marked Done either way, and the result of
    // Finish is returned.
    const HRESULT hr = in->encoder->Finish();
    in->stats = in->encoder->Stats();
    in->encoder->Close();
    in->pass = Pass::Done;
    return hr;
}
