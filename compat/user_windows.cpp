// Headless windows and dialogs (see <winuser.h>): records in a table,
// never drawn. A dialog's controls come from the dialog template its
// module registered; its procedure gets WM_INITDIALOG, WM_DESTROY and
// whatever is sent to it.
//
// Procedures are called without the table's lock held, since they call
// back into these functions.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "compat/modules.h"

namespace {

// The controls that keep a state of their own.
enum class ControlClass { kPlain, kCheckBox, kComboBox, kTrackbar };

struct ControlState {
  WPARAM check = BST_UNCHECKED;                          // check box
  std::vector<std::pair<std::wstring, LPARAM>> items;  // combo box: text, item data
  LRESULT selection = CB_ERR;
  LONG rangeMin = 0, rangeMax = 100, position = 0;  // trackbar (Windows' default range)
};

struct Window {
  HWND parent = nullptr;
  HINSTANCE instance = nullptr;
  int id = 0;
  DWORD style = 0;
  std::wstring text;
  RECT rect{0, 0, 0, 0};
  DLGPROC dialogProc = nullptr;  // dialogs only
  LONG_PTR messageResult = 0;    // DWLP_MSGRESULT
  LONG_PTR dialogUser = 0;       // DWLP_USER
  LONG_PTR userData = 0;         // GWLP_USERDATA
  std::vector<HWND> children;    // in creation order
  ControlClass controlClass = ControlClass::kPlain;
  ControlState control;
};

bool SameClassName(LPCWSTR a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  }
  return *a == *b;
}

ControlClass ClassOf(LPCWSTR className, DWORD style) {
  if (!className || IS_INTRESOURCE(className)) return ControlClass::kPlain;
  const DWORD buttonType = style & 0xF;
  if (SameClassName(className, L"Button") && (buttonType == BS_CHECKBOX || buttonType == BS_AUTOCHECKBOX))
    return ControlClass::kCheckBox;
  if (SameClassName(className, L"ComboBox")) return ControlClass::kComboBox;
  if (SameClassName(className, TRACKBAR_CLASSW)) return ControlClass::kTrackbar;
  return ControlClass::kPlain;
}

struct WindowTable {
  std::mutex lock;
  std::map<ULONG_PTR, Window> windows;
  ULONG_PTR next = 0x20000;
};

WindowTable& Windows() {
  static WindowTable* table = new WindowTable;  // never destroyed: windows may be destroyed during exit
  return *table;
}

// The window behind `hwnd`, with the table's lock held by the caller.
Window* Find(WindowTable& table, HWND hwnd) {
  auto found = table.windows.find(reinterpret_cast<ULONG_PTR>(hwnd));
  return found == table.windows.end() ? nullptr : &found->second;
}

HWND NewWindow(WindowTable& table, Window window) {
  table.next += 4;
  HWND hwnd = reinterpret_cast<HWND>(table.next);
  if (Window* parent = Find(table, window.parent)) parent->children.push_back(hwnd);
  table.windows.emplace(table.next, std::move(window));
  return hwnd;
}

// Runs `action` on the window under the lock; false (with
// ERROR_INVALID_WINDOW_HANDLE) when it is no window.
template <typename Action>
bool WithWindow(HWND hwnd, Action action) {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  Window* window = Find(table, hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  action(*window);
  return true;
}

HWND ChildWithId(HWND parent, int id) {
  WindowTable& table = Windows();
  HWND found = nullptr;
  bool isWindow = WithWindow(parent, [&](Window& window) {
    for (HWND child : window.children) {
      Window* control = Find(table, child);  // the lock is held
      if (!found && control && control->id == id) found = child;
    }
  });
  if (isWindow && !found) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return found;
}

DLGPROC DialogProcOf(HWND hwnd) {
  DLGPROC proc = nullptr;
  WithWindow(hwnd, [&](Window& window) { proc = window.dialogProc; });
  return proc;
}

// The messages every window answers itself, after its dialog procedure
// (if any) declined them; false for any other message.
bool DefaultMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_SETTEXT:
      *result = WithWindow(hwnd, [&](Window& window) {
        LPCWSTR text = reinterpret_cast<LPCWSTR>(lParam);
        window.text = text ? text : L"";
      });
      return true;
    case WM_GETTEXT:
      *result = 0;
      WithWindow(hwnd, [&](Window& window) {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (!buffer || wParam == 0) return;
        size_t length = std::min(window.text.size(), static_cast<size_t>(wParam - 1));
        window.text.copy(buffer, length);
        buffer[length] = L'\0';
        *result = static_cast<LRESULT>(length);
      });
      return true;
    case WM_GETTEXTLENGTH:
      *result = 0;
      WithWindow(hwnd, [&](Window& window) { *result = static_cast<LRESULT>(window.text.size()); });
      return true;
    default:
      return false;
  }
}

LONG Clamp(LONG value, LONG low, LONG high) { return value < low ? low : value > high ? high : value; }

// The messages of the controls with a state (check box, combo box,
// trackbar), with the table's lock held by the caller; false for any other.
bool ControlMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  ControlState& c = window.control;
  switch (window.controlClass) {
    case ControlClass::kCheckBox:
      if (message == BM_GETCHECK) {
        *result = static_cast<LRESULT>(c.check);
      } else if (message == BM_SETCHECK) {
        c.check = wParam;
        *result = 0;
      } else {
        return false;
      }
      return true;
    case ControlClass::kComboBox: {
      const LRESULT count = static_cast<LRESULT>(c.items.size());
      const bool valid = static_cast<LRESULT>(wParam) >= 0 && static_cast<LRESULT>(wParam) < count;
      switch (message) {
        case CB_ADDSTRING: {
          LPCWSTR text = reinterpret_cast<LPCWSTR>(lParam);
          c.items.emplace_back(text ? text : L"", 0);
          *result = count;
          return true;
        }
        case CB_GETCOUNT:
          *result = count;
          return true;
        case CB_GETCURSEL:
          *result = c.selection;
          return true;
        case CB_SETCURSEL:
          c.selection = valid ? static_cast<LRESULT>(wParam) : CB_ERR;
          *result = c.selection;
          return true;
        case CB_RESETCONTENT:
          c.items.clear();
          c.selection = CB_ERR;
          *result = 0;
          return true;
        case CB_GETITEMDATA:
          *result = valid ? c.items[wParam].second : CB_ERR;
          return true;
        case CB_SETITEMDATA:
          if (valid) c.items[wParam].second = lParam;
          *result = valid ? TRUE : CB_ERR;
          return true;
        case CB_GETLBTEXTLEN:
          *result = valid ? static_cast<LRESULT>(c.items[wParam].first.size()) : CB_ERR;
          return true;
        case CB_GETLBTEXT:
          if (!valid || !lParam) {
            *result = CB_ERR;
          } else {
            const std::wstring& text = c.items[wParam].first;
            text.copy(reinterpret_cast<LPWSTR>(lParam), text.size());
            reinterpret_cast<LPWSTR>(lParam)[text.size()] = L'\0';
            *result = static_cast<LRESULT>(text.size());
          }
          return true;
        default:
          return false;
      }
    }
    case ControlClass::kTrackbar:
      switch (message) {
        case TBM_GETPOS:
          *result = c.position;
          return true;
        case TBM_GETRANGEMIN:
          *result = c.rangeMin;
          return true;
        case TBM_GETRANGEMAX:
          *result = c.rangeMax;
          return true;
        case TBM_SETRANGE:
          c.rangeMin = static_cast<SHORT>(LOWORD(lParam));
          c.rangeMax = static_cast<SHORT>(HIWORD(lParam));
          c.position = Clamp(c.position, c.rangeMin, c.rangeMax);
          *result = 0;
          return true;
        case TBM_SETPOS:
          c.position = Clamp(static_cast<LONG>(lParam), c.rangeMin, c.rangeMax);
          *result = 0;
          return true;
        case TBM_SETTICFREQ:
        case TBM_SETPAGESIZE:
          *result = 0;  // nothing is drawn
          return true;
        default:
          return false;
      }
    case ControlClass::kPlain:
      return false;
  }
  return false;
}

// BM_CLICK: an automatic check box toggles, and its parent hears
// WM_COMMAND BN_CLICKED (sent without the table's lock), as Wine's buttons
// do, disabled or not.
LRESULT ClickCheckBox(HWND hwnd) {
  HWND parent = nullptr;
  int id = 0;
  WithWindow(hwnd, [&](Window& window) {
    if (window.controlClass != ControlClass::kCheckBox) return;
    if ((window.style & 0xF) == BS_AUTOCHECKBOX)
      window.control.check = window.control.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    parent = window.parent;
    id = window.id;
  });
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
  return 0;
}

// Pixels of one dialog unit: a base unit of 8 x 16 pixels for 4 x 8 units.
constexpr LONG kBaseUnitX = 8;
constexpr LONG kBaseUnitY = 16;

}  // namespace

// ---- Creation and destruction ---------------------------------------------------------

HWND WINAPI CreateWindowExW(DWORD, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                            int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID) {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  if (hWndParent && !Find(table, hWndParent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if ((dwStyle & WS_CHILD) && !hWndParent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  Window window;
  window.parent = hWndParent;
  window.instance = hInstance;
  window.id = (dwStyle & WS_CHILD) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(hMenu)) : 0;
  window.style = dwStyle;
  window.text = lpWindowName ? lpWindowName : L"";
  window.rect = RECT{X, Y, X + nWidth, Y + nHeight};
  window.controlClass = (dwStyle & WS_CHILD) ? ClassOf(lpClassName, dwStyle) : ControlClass::kPlain;
  try {
    return NewWindow(table, std::move(window));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  const BrellanDialogTemplate* dialog =
      IS_INTRESOURCE(lpTemplateName)
          ? compat::FindDialogTemplate(hInstance, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpTemplateName)))
          : nullptr;
  if (!dialog) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  HWND hwnd = CreateWindowExW(0, nullptr, nullptr, dialog->style & ~WS_VISIBLE, 0, 0, dialog->cx * kBaseUnitX / 4,
                              dialog->cy * kBaseUnitY / 8, hWndParent, nullptr, hInstance, nullptr);
  if (!hwnd) return nullptr;
  WithWindow(hwnd, [&](Window& window) { window.dialogProc = lpDialogFunc; });
  HWND firstControl = nullptr;
  for (UINT i = 0; i < dialog->itemCount; ++i) {
    const BrellanDialogItem& item = dialog->items[i];
    HWND control = CreateWindowExW(0, item.className ? item.className : L"Static", item.text,
                                   item.style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                                   reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(item.id)), hInstance, nullptr);
    if (!control) {
      DestroyWindow(hwnd);
      return nullptr;
    }
    if (!firstControl) firstControl = control;
  }
  if (lpDialogFunc) lpDialogFunc(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstControl), dwInitParam);
  if (dialog->style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  std::vector<HWND> children;
  DLGPROC proc = nullptr;
  if (!WithWindow(hWnd, [&](Window& window) {
        children = window.children;
        proc = window.dialogProc;
      })) {
    return FALSE;
  }
  // The window hears WM_DESTROY before its children are destroyed.
  if (proc) proc(hWnd, WM_DESTROY, 0, 0);
  for (HWND child : children) DestroyWindow(child);
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  Window* window = Find(table, hWnd);
  if (!window) return TRUE;  // the procedure destroyed it itself
  if (Window* parent = Find(table, window->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hWnd), siblings.end());
  }
  table.windows.erase(reinterpret_cast<ULONG_PTR>(hWnd));
  return TRUE;
}

// ---- State -----------------------------------------------------------------------------

BOOL WINAPI IsWindow(HWND hWnd) {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  return Find(table, hWnd) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  BOOL visible = FALSE;
  WithWindow(hWnd, [&](Window& window) { visible = (window.style & WS_VISIBLE) ? TRUE : FALSE; });
  return visible;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  BOOL wasDisabled = FALSE;
  WithWindow(hWnd, [&](Window& window) {
    wasDisabled = (window.style & WS_DISABLED) ? TRUE : FALSE;
    if (bEnable) {
      window.style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
      window.style |= WS_DISABLED;
    }
  });
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  BOOL enabled = FALSE;
  WithWindow(hWnd, [&](Window& window) { enabled = (window.style & WS_DISABLED) ? FALSE : TRUE; });
  return enabled;
}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) { return picce ? TRUE : FALSE; }

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  BOOL wasVisible = FALSE;
  WithWindow(hWnd, [&](Window& window) {
    wasVisible = (window.style & WS_VISIBLE) ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
      window.style &= ~WS_VISIBLE;
    } else {
      window.style |= WS_VISIBLE;
    }
  });
  return wasVisible;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
  return WithWindow(hWnd, [&](Window& window) { window.rect = RECT{X, Y, X + nWidth, Y + nHeight}; }) ? TRUE
                                                                                                      : FALSE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return FALSE;
  return WithWindow(hWnd, [&](Window& window) { *lpRect = window.rect; }) ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return FALSE;
  return WithWindow(hWnd, [&](Window& window) {
           *lpRect = RECT{0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top};
         })
             ? TRUE
             : FALSE;
}

HWND WINAPI GetParent(HWND hWnd) {
  HWND parent = nullptr;
  WithWindow(hWnd, [&](Window& window) { parent = window.parent; });
  return parent;
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  Window* window = Find(table, hWndChild);
  if (!window || (hWndNewParent && !Find(table, hWndNewParent))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = window->parent;
  if (Window* parent = Find(table, old)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hWndChild), siblings.end());
  }
  window->parent = hWndNewParent;
  if (Window* parent = Find(table, hWndNewParent)) parent->children.push_back(hWndChild);
  return old;
}

// ---- Controls and text -------------------------------------------------------------------

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) { return ChildWithId(hDlg, nIDDlgItem); }

int WINAPI GetDlgCtrlID(HWND hWnd) {
  int id = 0;
  WithWindow(hWnd, [&](Window& window) { id = window.id; });
  return id;
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (nMaxCount <= 0) return 0;
  return static_cast<int>(
      SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextLengthW(HWND hWnd) { return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
  HWND control = GetDlgItem(hDlg, nIDDlgItem);
  return control ? SetWindowTextW(control, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
  HWND control = GetDlgItem(hDlg, nIDDlgItem);
  if (!control) {
    if (lpString && cchMax > 0) lpString[0] = L'\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(control, lpString, cchMax));
}

// ---- Messages and slots ------------------------------------------------------------------

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (DLGPROC proc = DialogProcOf(hWnd)) {
    INT_PTR handled = proc(hWnd, Msg, wParam, lParam);
    // A dialog procedure's TRUE means "handled"; the message's result is
    // then the one it stored in DWLP_MSGRESULT, except for WM_INITDIALOG.
    if (handled) {
      if (Msg == WM_INITDIALOG) return handled;
      LRESULT result = 0;
      WithWindow(hWnd, [&](Window& window) { result = window.messageResult; });
      return result;
    }
  }
  if (Msg == BM_CLICK) return ClickCheckBox(hWnd);
  LRESULT result = 0;
  bool handled = false;
  WithWindow(hWnd, [&](Window& window) { handled = ControlMessage(window, Msg, wParam, lParam, &result); });
  if (!handled) DefaultMessage(hWnd, Msg, wParam, lParam, &result);
  return result;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  LONG_PTR value = 0;
  WithWindow(hWnd, [&](Window& window) {
    bool dialog = window.dialogProc != nullptr;
    if (nIndex == GWLP_USERDATA) {
      value = window.userData;
    } else if (nIndex == GWLP_ID) {
      value = window.id;
    } else if (nIndex == GWL_STYLE) {
      value = static_cast<LONG_PTR>(window.style);
    } else if (nIndex == GWLP_HINSTANCE) {
      value = reinterpret_cast<LONG_PTR>(window.instance);
    } else if (nIndex == GWLP_HWNDPARENT) {
      value = reinterpret_cast<LONG_PTR>(window.parent);
    } else if (dialog && nIndex == static_cast<int>(DWLP_MSGRESULT)) {
      value = window.messageResult;
    } else if (dialog && nIndex == static_cast<int>(DWLP_DLGPROC)) {
      value = reinterpret_cast<LONG_PTR>(window.dialogProc);
    } else if (dialog && nIndex == static_cast<int>(DWLP_USER)) {
      value = window.dialogUser;
    } else {
      SetLastError(ERROR_INVALID_INDEX);
    }
  });
  return value;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  LONG_PTR old = 0;
  WithWindow(hWnd, [&](Window& window) {
    bool dialog = window.dialogProc != nullptr;
    LONG_PTR* slot = nullptr;
    if (nIndex == GWLP_USERDATA) {
      slot = &window.userData;
    } else if (dialog && nIndex == static_cast<int>(DWLP_MSGRESULT)) {
      slot = &window.messageResult;
    } else if (dialog && nIndex == static_cast<int>(DWLP_USER)) {
      slot = &window.dialogUser;
    } else if (nIndex == GWLP_ID) {
      old = window.id;
      window.id = static_cast<int>(dwNewLong);
      return;
    } else if (nIndex == GWL_STYLE) {
      old = static_cast<LONG_PTR>(window.style);
      window.style = static_cast<DWORD>(dwNewLong);
      return;
    } else if (dialog && nIndex == static_cast<int>(DWLP_DLGPROC)) {
      old = reinterpret_cast<LONG_PTR>(window.dialogProc);
      window.dialogProc = reinterpret_cast<DLGPROC>(dwNewLong);
      return;
    }
    if (!slot) {
      SetLastError(ERROR_INVALID_INDEX);
      return;
    }
    old = *slot;
    *slot = dwNewLong;
  });
  return old;
}

// ---- Dialog units ------------------------------------------------------------------------

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  if (!lpRect || !IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  lpRect->left = lpRect->left * kBaseUnitX / 4;
  lpRect->right = lpRect->right * kBaseUnitX / 4;
  lpRect->top = lpRect->top * kBaseUnitY / 8;
  lpRect->bottom = lpRect->bottom * kBaseUnitY / 8;
  return TRUE;
}

LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(kBaseUnitX, kBaseUnitY); }
