/*
 * Lets the user pick the extraction kind with three radio buttons; kRadios is indexed directly by
 * the kind values from kOriginal to kWma.
 */
#include "dialogs/ExtractKindDlg.h"

#include "dialogs/DormantResources.h"

namespace {
constexpr UINT kRadios[] = {CExtractKindDlg::IDC_ORIGINAL, CExtractKindDlg::IDC_WAV,
                            CExtractKindDlg::IDC_WMA};
}

CExtractKindDlg::CExtractKindDlg(CWnd* pParent)
    : CBaseDialog(DormantDialogTemplate(IDD), pParent) {}

BOOL CExtractKindDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    // A kind outside that range leaves every radio button unchecked.
    if (m_nKind >= kOriginal && m_nKind <= kWma) CheckDlgButton(kRadios[m_nKind], 1);
    return TRUE;
}

void CExtractKindDlg::OnOK() {
    // If no button is checked, m_nKind keeps its earlier value.
    for (int kind = kOriginal; kind <= kWma; ++kind) {
        if (IsDlgButtonChecked(kRadios[kind])) {
            m_nKind = kind;
            break;
        }
    }
    CDialog::OnOK();
}
