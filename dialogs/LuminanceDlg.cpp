/*
 * Adjusts gamma and offset with two sliders and two text fields. Once the dialog is set up, a
 * slider move updates its member, reports the new pair to the encode owner and rewrites both text
 * fields through data exchange.
 */
#include "dialogs/LuminanceDlg.h"

#include <QSlider>
#include <algorithm>

#include "dialogs/DormantResources.h"
#include "dialogs/EncodeOwner.h"
#include "platform/ui/DataExchange.h"

CLuminanceDlg::CLuminanceDlg(CWnd* pParent, IEncodeOwner* pOwner)
    : CBaseDialog(DormantDialogTemplate(IDD), pParent), m_pEncodeOwner(pOwner) {
    for (UINT id : {IDC_GAMMA_SLIDER, IDC_OFFSET_SLIDER}) {
        // The id is captured per slider, so one handler serves both sliders and passes along its
        // own slider's value.
        OnControlNotify(id, NM_SLIDERMOVED, [this, id] {
            if (auto* slider = qobject_cast<QSlider*>(GetDlgItem(id)))
                OnSliderMoved(id, slider->value());
        });
    }
}

BOOL CLuminanceDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    // The values shown are the values the sliders can hold.
    m_nGamma = std::clamp(m_nGamma, kMin, kMax);
    // Both values share the kMin..kMax bounds; for example, a stored gamma above kMax starts at
    // kMax.
    m_nOffset = std::clamp(m_nOffset, kMin, kMax);
    const std::pair<UINT, int> sliders[] = {{IDC_GAMMA_SLIDER, m_nGamma},
                                            {IDC_OFFSET_SLIDER, m_nOffset}};
    for (const auto& [id, value] : sliders) {
        if (auto* slider = qobject_cast<QSlider*>(GetDlgItem(id))) {
            slider->setRange(kMin, kMax);
            slider->setValue(value);
        }
    }
    UpdateData(FALSE);
    // Setting up the sliders is no change the owner has to follow.
    m_bInitialised = true;
    return TRUE;
}

void CLuminanceDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_GAMMA, m_nGamma);
    DDX_Text(pDX, IDC_OFFSET, m_nOffset);
}

void CLuminanceDlg::OnSliderMoved(UINT nID, int pos) {
    // Moves caused by setRange and setValue during OnInitDialog arrive before this flag is set, so
    // they are ignored.
    if (!m_bInitialised) return;
    if (nID == IDC_GAMMA_SLIDER)
        m_nGamma = pos;
    else if (nID == IDC_OFFSET_SLIDER)
        m_nOffset = pos;
    else
        return;
    if (m_pEncodeOwner) m_pEncodeOwner->OnLuminanceChanged(m_nGamma, m_nOffset);
    // UpdateData(FALSE) only writes the members into the text fields; it reads nothing back.
    UpdateData(FALSE);
}
