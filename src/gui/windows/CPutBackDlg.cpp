/*
 * Lets the user pick one of the kept pictures and reports its index. DoModal and Create both open
 * the same template; DialogProc stores the object's address in the window and passes messages on
 * to the members. The list items are inserted in the order of m_choices, so an item number doubles
 * as an index into it. End fixes the choice while the list still exists, and from then on Chosen
 * returns that stored value.
 */
#include "CPutBackDlg.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "BackupThumbnail.h"
#include "ProcessText.h"
#include "PutBackChoices.h"
#include "resource.h"

namespace glintwell {
namespace {

// Signed copies of the sizes, because the centring below has to be able to go below zero.
constexpr int kWidth = static_cast<int>(kThumbnailWidth);
constexpr int kHeight = static_cast<int>(kThumbnailHeight);
// Room for each label under its thumbnail: wide enough that a date and both notes take two
// lines.
constexpr int kItemWidth = 240;
constexpr int kItemHeight = kHeight + 48;

// The thumbnail as a bitmap for the image list (grey when there is none); a picture on the
// writer faded towards the window's background.
HBITMAP ThumbnailBitmap(const PreviewPicture& thumbnail, bool faded) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr)
        return bitmap;
    auto* out = static_cast<std::uint8_t*>(bits);
    // Guards the reads below: 40 by 30 pixels need 3600 bytes of rgb. Multiplying as size_t keeps
    // large sizes from wrapping in 32 bits.
    const bool usable = thumbnail.usable && thumbnail.width > 0 && thumbnail.height > 0 &&
                        thumbnail.rgb.size() >= std::size_t{thumbnail.width} * thumbnail.height * 3;
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t r = 0x80, g = 0x80, b = 0x80;
            // A smaller thumbnail sits centred.
            const int left = (kWidth - static_cast<int>(thumbnail.width)) / 2;
            // A thumbnail 20 pixels narrower than kWidth gets left = 10, so columns 0 to 9 stay
            // grey. One 20 pixels wider gets left = -10 and loses 10 columns on each side.
            const int top = (kHeight - static_cast<int>(thumbnail.height)) / 2;
            const int tx = x - left, ty = y - top;
            if (usable && tx >= 0 && ty >= 0 && tx < static_cast<int>(thumbnail.width) &&
                ty < static_cast<int>(thumbnail.height)) {
                // Three bytes a pixel, rows without padding: at width 40, the pixel tx = 5, ty = 2
                // starts at (2 * 40 + 5) * 3 = 255.
                const std::size_t i = (static_cast<std::size_t>(ty) * thumbnail.width +
                                       static_cast<std::size_t>(tx)) *
                                      3;
                r = thumbnail.rgb[i];
                g = thumbnail.rgb[i + 1];
                b = thumbnail.rgb[i + 2];
            }
            // One part picture to two parts background: grey 128 on white 255 becomes (128 + 510)
            // / 3 = 212. The sum is computed as int, so it does not overflow a byte.
            if (faded) {
                r = static_cast<std::uint8_t>((r + 2 * GetRValue(background)) / 3);
                g = static_cast<std::uint8_t>((g + 2 * GetGValue(background)) / 3);
                b = static_cast<std::uint8_t>((b + 2 * GetBValue(background)) / 3);
            }
            // A 32-bit bitmap stores blue first, and its rows need no padding at four bytes a
            // pixel.
            std::uint8_t* pixel = out + (static_cast<std::size_t>(y) * kWidth + x) * 4;
            pixel[0] = b;
            pixel[1] = g;
            pixel[2] = r;
            pixel[3] = 0;
        }
    }
    return bitmap;
}

// A label on one line; the list view wraps it under the thumbnail.
std::wstring Label(const BackupChoice& choice) {
    return platform::WideFromProcessText(PutBackLine(choice));
}

// The list view's window class, registered once for the process.
void RegisterListView() {
    // Has to run before the dialog is made, since a template with a control of an unknown class
    // cannot be created. Calling it again does no harm.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
}

} // namespace

// A modal window is destroyed by the dialog manager, and End clears m_hWnd for a modeless one, so
// this catches a modeless dialog that is still open.
CPutBackDlg::~CPutBackDlg() {
    if (m_hWnd != nullptr && !m_modal)
        DestroyWindow(m_hWnd);
    if (m_images != nullptr)
        ImageList_Destroy(m_images);
}

std::optional<std::size_t> CPutBackDlg::DoModal(HWND parent) {
    m_modal = true;
    RegisterListView();
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PUTBACK),
                                           parent, DialogProc, reinterpret_cast<LPARAM>(this));
    m_hWnd = nullptr;
    // A dialog that could not be made does not return IDOK either, so failure looks like Cancel to
    // the caller.
    if (result != IDOK)
        return std::nullopt;
    return m_chosen;
}

// The window keeps this object's address, so the object must stay in place while the window
// exists. m_hWnd is set during the call, by WM_INITDIALOG.
HWND CPutBackDlg::Create(HWND parent) {
    m_modal = false;
    RegisterListView();
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PUTBACK), parent,
                              DialogProc, reinterpret_cast<LPARAM>(this));
}

HWND CPutBackDlg::List() const {
    return m_hWnd == nullptr ? nullptr : GetDlgItem(m_hWnd, IDC_PUTBACK_LIST);
}

std::optional<std::size_t> CPutBackDlg::Chosen() const {
    if (m_ended || m_hWnd == nullptr)
        return m_chosen;
    const int item = ListView_GetNextItem(List(), -1, LVNI_SELECTED);
    // The test for a negative number comes first: -1 means that nothing is selected and would turn
    // into a huge index when cast.
    if (item < 0 || static_cast<std::size_t>(item) >= m_choices.size() ||
        m_choices[static_cast<std::size_t>(item)].onWriter)
        return std::nullopt;
    return static_cast<std::size_t>(item);
}

void CPutBackDlg::OnInitDialog() {
    HWND list = List();
    ListView_SetExtendedListViewStyle(list, LVS_EX_DOUBLEBUFFER);
    m_images =
        ImageList_Create(kWidth, kHeight, ILC_COLOR32, static_cast<int>(m_choices.size()), 1);
    for (const BackupChoice& choice : m_choices) {
        HBITMAP bitmap = ThumbnailBitmap(choice.thumbnail, choice.onWriter);
        ImageList_Add(m_images, bitmap, nullptr);
        // The image list has made its own copy, so the bitmap can go at once.
        if (bitmap != nullptr)
            DeleteObject(bitmap);
    }
    ListView_SetImageList(list, m_images, LVSIL_NORMAL);
    ListView_SetIconSpacing(list, kItemWidth, kItemHeight);
    for (std::size_t i = 0; i < m_choices.size(); ++i) {
        // The local string has to live until the message returns; the list view then has its own
        // copy.
        std::wstring text = Label(m_choices[i]);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = static_cast<int>(i);
        item.iImage = static_cast<int>(i);
        item.pszText = text.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // The newest that can be put back starts selected.
    const auto offered = std::find_if(m_choices.begin(), m_choices.end(),
                                      [](const BackupChoice& c) { return !c.onWriter; });
    if (offered != m_choices.end()) {
        const int index = static_cast<int>(offered - m_choices.begin());
        ListView_SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(list, index, FALSE);
    }
    // Needed even when nothing was selected above: with no picture to offer, no selection change
    // would come to disable the button.
    UpdatePutBackButton();
    SetFocus(list);
}

// Deselecting and mere focus changes pass, so the keyboard can still move across the faded
// picture. Item -1, a change to the whole list, passes too; Chosen still rejects a picture on the
// writer.
bool CPutBackDlg::RefusesChange(const NMLISTVIEW& change) const {
    return (change.uChanged & LVIF_STATE) != 0 && (change.uNewState & LVIS_SELECTED) != 0 &&
           change.iItem >= 0 && static_cast<std::size_t>(change.iItem) < m_choices.size() &&
           m_choices[static_cast<std::size_t>(change.iItem)].onWriter;
}

void CPutBackDlg::UpdatePutBackButton() {
    EnableWindow(GetDlgItem(m_hWnd, IDOK), Chosen().has_value());
}

void CPutBackDlg::End(int result) {
    // Must come before m_ended is set, because Chosen stops reading the list after that.
    m_chosen = result == IDOK ? Chosen() : std::nullopt;
    if (result == IDOK && !m_chosen)
        return; // nothing that can be put back is selected
    m_ended = true;
    if (m_modal) {
        // This just marks the dialog as ended; the window goes when control is back in the modal
        // loop, and DoModal then clears m_hWnd.
        EndDialog(m_hWnd, result);
    } else {
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
}

INT_PTR CALLBACK CPutBackDlg::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CPutBackDlg*>(lParam);
        // Stored before OnInitDialog runs, because filling the list and selecting an item already
        // send notifications that come through here.
        SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
        self->m_hWnd = hWnd;
        self->OnInitDialog();
        return FALSE; // the focus is set
    }
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no address is stored yet.
    auto* self = reinterpret_cast<CPutBackDlg*>(GetWindowLongPtrW(hWnd, DWLP_USER));
    if (self == nullptr)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            self->End(LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom != IDC_PUTBACK_LIST)
            break;
        if (header->code == LVN_ITEMCHANGING) {
            // A dialog procedure's return value says only that the message was handled; the answer
            // itself goes into DWLP_MSGRESULT, where nonzero forbids the change.
            SetWindowLongPtrW(hWnd, DWLP_MSGRESULT,
                              self->RefusesChange(*reinterpret_cast<const NMLISTVIEW*>(lParam)));
            return TRUE;
        }
        if (header->code == LVN_ITEMCHANGED) {
            self->UpdatePutBackButton();
            return TRUE;
        }
        if (header->code == NM_DBLCLK) {
            const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            // The item clicked must also be the one selected. A double click on the faded picture
            // leaves another one selected, and without this test that other picture would be put
            // back. An empty spot gives -1.
            if (activate->iItem >= 0 && self->Chosen() &&
                *self->Chosen() == static_cast<std::size_t>(activate->iItem))
                self->End(IDOK);
            return TRUE;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

} // namespace glintwell
