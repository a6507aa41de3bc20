/*
 * Runs a combo box that keeps its own list of icons and stores, in item data roles, two indexes
 * per item: a normal picture and a selected one. Whenever the current index changes or an item is
 * inserted, every item's icon is applied again, the current item getting its selected picture.
 * Images can be added only after InitImageList.
 */
#include "toolkit/ComboBoxImgEx.h"

namespace {
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
}  // namespace

CComboBoxImgEx::CComboBoxImgEx(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this] { ShowSelectedImage(); });
}

// Clearing the list means indexes given for earlier images no longer match any picture.
const CComboBoxImgEx::ImageList* CComboBoxImgEx::InitImageList() {
    const bool had = m_bHasList;
    m_imageList.clear();
    m_bHasList = true;
    setIconSize(QSize(16, 16));
    return had ? &m_imageList : nullptr;
}

int CComboBoxImgEx::AddImage(const QIcon& icon) {
    if (!m_bHasList) return -1;
    m_imageList.push_back(icon);
    return static_cast<int>(m_imageList.size()) - 1;
}

int CComboBoxImgEx::InsertItem(int index, const std::wstring& text, int image, int selectedImage,
                               int, int) {
    // An out-of-range index, including -1, appends the item.
    if (index < 0 || index > count()) index = count();
    const bool valid = image >= 0 && image < static_cast<int>(m_imageList.size());
    insertItem(index, valid ? m_imageList[image] : QIcon(), QString::fromStdWString(text));
    // Raw indexes are stored even when they are invalid, and GetItemImage returns them as given.
    setItemData(index, image, kImageRole);
    setItemData(index, selectedImage, kSelectedImageRole);
    ShowSelectedImage();
    return index;
}

int CComboBoxImgEx::GetItemImage(int index) const {
    const QVariant v = itemData(index, kImageRole);
    // Gives -1 when the role holds nothing, for example for an index outside the list.
    return v.isValid() ? v.toInt() : -1;
}

void CComboBoxImgEx::ShowSelectedImage() {
    // Every item shows its own picture; the current one shows its selected picture.
    for (int i = 0; i < count(); ++i) {
        const int image =
            (i == currentIndex() ? itemData(i, kSelectedImageRole) : itemData(i, kImageRole))
                .toInt();
        // An invalid index leaves the item's current icon unchanged.
        if (image >= 0 && image < static_cast<int>(m_imageList.size()))
            setItemIcon(i, m_imageList[image]);
    }
}
