/*
 * Installs Qt dialogs as the ACM format chooser and as the VCM configure and about dialogs. Each
 * call opens a modal dialog parented to the caller's owner window and hands the result back in the
 * form that layer expects.
 */
#include "dialogs/PlatformDialogs.h"

#include <cstring>

#include "dialogs/AcmFormatChooseDlg.h"
#include "dialogs/VcmAboutDlg.h"
#include "dialogs/VcmConfigureDlg.h"
#include "platform/acm/Acm.h"
#include "platform/vcm/Vcm.h"

namespace {

// The window the layers name as owner, as the dialogs' parent.
CWnd* OwnerOf(HWND owner) {
    // A null owner gives a dialog without a parent.
    return owner ? CWnd::FromWidget(CWnd::FromHandle(owner)) : nullptr;
}

class CAcmChooser : public AcmFormatChooser {
public:
    MMRESULT Choose(ACMFORMATCHOOSEW& request) override {
        CAcmFormatChooseDlg dlg(request, OwnerOf(request.hwndOwner));
        // A cancelled dialog, an empty choice or a choice larger than the caller's cbwfx buffer
        // all report ACMERR_CANCELED, and nothing is copied.
        if (dlg.DoModal() != IDOK || dlg.Chosen().empty() || dlg.Chosen().size() > request.cbwfx)
            return ACMERR_CANCELED;
        std::memcpy(request.pwfx, dlg.Chosen().data(), dlg.Chosen().size());
        return MMSYSERR_NOERROR;
    }
};

class CVcmDialogs : public IVcmDialogs {
public:
    bool Configure(HWND owner, const ICINFO& info, VcmCodecOptions& options) override {
        CVcmConfigureDlg dlg(info, VcmGetOptionLimits(info.fccHandler), options, OwnerOf(owner));
        if (dlg.DoModal() != IDOK) return false;
        options = dlg.GetOptions();
        return true;
    }
    void About(HWND owner, const ICINFO& info) override {
        CVcmAboutDlg dlg(info, OwnerOf(owner));
        dlg.DoModal();
    }
};

}  // namespace

void InstallPlatformDialogs() {
    // These are statics, so the pointers handed to the layers stay valid for the rest of the
    // program.
    static CAcmChooser chooser;
    static CVcmDialogs vcm;
    AcmSetFormatChooser(&chooser);
    VcmSetDialogs(&vcm);
}
