/*
 * Moves values between dialog controls and fields, and parses and range-checks typed numbers. Each
 * DDX function records its control as the exchange's last control. On load it writes the field
 * into the control; on save it reads the control back into the field. DDV functions act only on
 * save and report against that last control, so each must come right after the DDX call it checks.
 * Every failure goes through CDataExchange::Fail. After the first failure, Active turns false and
 * later calls do nothing. Messages are chosen in Japanese or English when each one is built.
 */
#include "platform/ui/DataExchange.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QWidget>
#include <cwctype>
#include <limits>

#include "foundation/LangString.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiServices.h"

namespace {

// Returns an empty string for empty or all-blank input, which the parsers then reject.
std::wstring Trim(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::iswspace(s[b])) ++b;
    while (e > b && std::iswspace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Digits only, accumulated with an overflow check against limit.
bool ParseDigits(const std::wstring& s, size_t from, unsigned long long limit,
                 unsigned long long& out) {
    // An empty digit run fails, so "", "-" and "+" are rejected. Because v never exceeds limit
    // before the multiply, v * 10 + 9 cannot overflow unsigned long long. With limit 2147483647,
    // "2147483648" fails on its last digit.
    if (from >= s.size()) return false;
    unsigned long long v = 0;
    for (size_t i = from; i < s.size(); ++i) {
        if (s[i] < L'0' || s[i] > L'9') return false;
        v = v * 10 + static_cast<unsigned>(s[i] - L'0');
        if (v > limit) return false;
    }
    out = v;
    return true;
}

// Each argument fills the first remaining "%d" in turn. Any argument without a placeholder is
// dropped.
std::wstring Format(const wchar_t* pattern, long long a, long long b) {
    std::wstring text(pattern);
    for (long long v : {a, b}) {
        const size_t at = text.find(L"%d");
        if (at != std::wstring::npos) text.replace(at, 2, std::to_wstring(v));
    }
    return text;
}

// The language is checked on every call, not cached.
std::wstring MsgInteger() {
    return IsJapaneseSystem() ? L"整数を入力してください。" : L"Please enter an integer.";
}
std::wstring MsgUnsigned() {
    return IsJapaneseSystem() ? L"正の整数を入力してください。"
                              : L"Please enter a positive integer.";
}
std::wstring MsgRange(long long lo, long long hi) {
    return Format(IsJapaneseSystem() ? L"%d から %d までの整数を入力してください。"
                                     : L"Please enter an integer between %d and %d.",
                  lo, hi);
}

}  // namespace

// A negative number may reach INT_MAX + 1, so "-2147483648" parses. The negation is done in long
// long, so that value never has to exist as a positive int.
bool ParseDialogInt(const std::wstring& text, int& out) {
    const std::wstring s = Trim(text);
    const bool negative = !s.empty() && s[0] == L'-';
    // Only one sign is skipped; "--5" or "+-5" fails on the second sign as a non-digit.
    const size_t from = (!s.empty() && (s[0] == L'-' || s[0] == L'+')) ? 1 : 0;
    const unsigned long long limit =
        negative ? 1ULL + std::numeric_limits<int>::max() : std::numeric_limits<int>::max();
    unsigned long long v = 0;
    if (!ParseDigits(s, from, limit, v)) return false;
    out = negative ? static_cast<int>(-static_cast<long long>(v)) : static_cast<int>(v);
    return true;
}

bool ParseDialogUInt(const std::wstring& text, unsigned int& out) {
    const std::wstring s = Trim(text);
    // A leading '-' is not skipped, so any negative text fails as a non-digit instead of wrapping
    // around.
    const size_t from = (!s.empty() && s[0] == L'+') ? 1 : 0;
    unsigned long long v = 0;
    if (!ParseDigits(s, from, std::numeric_limits<unsigned int>::max(), v)) return false;
    out = static_cast<unsigned int>(v);
    return true;
}

// Only the first failure shows a message. Focus moves only if the control id is registered in the
// dialog.
void CDataExchange::Fail(UINT id, const std::wstring& message) {
    if (m_bFailed) return;
    m_bFailed = true;
    ShowMessageBox(m_pDlgWnd, message, std::wstring(), MB_OK | MB_ICONEXCLAMATION);
    if (QWidget* w = m_pDlgWnd->GetDlgItem(id)) w->setFocus();
}

void DDX_Text(CDataExchange* pDX, UINT id, int& value) {
    if (!pDX->Active()) return;
    pDX->m_idLastControl = id;
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemText(id, std::to_wstring(value));
        return;
    }
    int v = 0;
    // On a parse error the field keeps its old value and the exchange is marked failed.
    if (!ParseDialogInt(pDX->m_pDlgWnd->GetDlgItemText(id), v)) return pDX->Fail(id, MsgInteger());
    value = v;
}

void DDX_Text(CDataExchange* pDX, UINT id, unsigned int& value) {
    if (!pDX->Active()) return;
    pDX->m_idLastControl = id;
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemText(id, std::to_wstring(value));
        return;
    }
    unsigned int v = 0;
    if (!ParseDialogUInt(pDX->m_pDlgWnd->GetDlgItemText(id), v))
        return pDX->Fail(id, MsgUnsigned());
    value = v;
}

void DDX_Text(CDataExchange* pDX, UINT id, std::wstring& value) {
    if (!pDX->Active()) return;
    pDX->m_idLastControl = id;
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->GetDlgItemText(id);
    else
        pDX->m_pDlgWnd->SetDlgItemText(id, value);
}

// On load, any nonzero value checks the box; on save, the value is always 0 or 1.
void DDX_Check(CDataExchange* pDX, UINT id, int& value) {
    if (!pDX->Active()) return;
    pDX->m_idLastControl = id;
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->IsDlgButtonChecked(id);
    else
        pDX->m_pDlgWnd->CheckDlgButton(id, value);
}

void DDX_Radio(CDataExchange* pDX, UINT id, int& value) {
    if (!pDX->Active()) return;
    pDX->m_idLastControl = id;
    // Any member's id finds the whole group, in template order.
    const std::vector<QAbstractButton*> group = pDX->m_pDlgWnd->RadioGroupOf(id);
    if (pDX->m_bSaveAndValidate) {
        // If no button is checked, or the group is empty, the result is -1. If several are
        // checked, the last one wins.
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (group[i]->isChecked()) value = static_cast<int>(i);
        return;
    }
    // On load, a value outside the group's range unchecks every button.
    for (size_t i = 0; i < group.size(); ++i)
        pDX->m_pDlgWnd->CheckDlgButton(pDX->m_pDlgWnd->GetDlgCtrlID(group[i]),
                                       static_cast<int>(i) == value ? 1 : 0);
}

void DDX_CBIndex(CDataExchange* pDX, UINT id, int& value) {
    if (!pDX->Active()) return;
    pDX->m_idLastControl = id;
    QComboBox* combo = pDX->m_pDlgWnd->GetComboBox(id);
    // Without a combo box under that id, the field is left untouched in both directions.
    if (!combo) return;
    if (pDX->m_bSaveAndValidate)
        value = combo->currentIndex();
    else
        combo->setCurrentIndex(value);
}

// Out-of-range values fail against m_idLastControl, so focus goes to the control of the preceding
// DDX call.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    if (!pDX->Active() || !pDX->m_bSaveAndValidate) return;
    if (value < minVal || value > maxVal) pDX->Fail(pDX->m_idLastControl, MsgRange(minVal, maxVal));
}

void DDV_MinMaxUInt(CDataExchange* pDX, unsigned int value, unsigned int minVal,
                    unsigned int maxVal) {
    if (!pDX->Active() || !pDX->m_bSaveAndValidate) return;
    // MsgRange takes long long, so even UINT_MAX prints as a positive number.
    if (value < minVal || value > maxVal) pDX->Fail(pDX->m_idLastControl, MsgRange(minVal, maxVal));
}
