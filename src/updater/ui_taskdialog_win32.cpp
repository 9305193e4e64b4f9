/*
 * Shows the updater's message, offer and progress dialogs through TaskDialogIndirect when comctl32
 * provides it, and through MessageBoxW otherwise. Each Show method fills a TASKDIALOGCONFIG and a
 * Shown record. Impl::Run hands the record to Impl::Callback, which feeds the progress bar from
 * the tick function and keeps a progress dialog open until the work reports finished. When Run
 * returns no button, each method falls back to a message box, and the progress fallback only polls
 * tick while pumping messages. With a DialogScript driver, task dialogs are answered from
 * TDN_CREATED and message boxes from a timer on the host window.
 */
#include "updater/ui_taskdialog.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <array>
#include <string>
#include <vector>

#include "platform/wide_text_win32.h"
#include "updater/texts.h"

namespace upd {
namespace {

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
using SetDpiContextFn = BOOL(WINAPI*)(HANDLE);

constexpr wchar_t kHostClass[] = L"TottlesUpdaterHost";
constexpr WORD kIconResource = 1;
constexpr int kMarqueeSpeedMs = 30;
// The progress bar's range runs from 0 to this value and is set at TDN_CREATED. ProgressView::bar
// positions are sent unchanged, so they are read against this range.
constexpr int kProgressRange = 1000;
// This is the longest wait between tick polls in the message-box fallback of ShowProgress;
// arriving input ends the wait sooner.
constexpr DWORD kWaitTickMs = 100;
// The driver presses a message box's button from the host window's timer, once the box is up.
constexpr UINT_PTR kDriveTimer = 1;
constexpr UINT kDriveTimerMs = 50;
// In a command link text, the part after \n is shown as the link's note line.
constexpr wchar_t kWebPageLink[] = L"Open GitHub page\nOpens your default web browser";
constexpr wchar_t kInstallLink[] = L"Download and install\nDownloads from GitHub";
// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, which older SDK headers lack.
constexpr intptr_t kPerMonitorAwareV2 = -4;

// Maps Icon to a stock task dialog icon. The return after the switch covers values outside the
// enumerators.
PCWSTR TaskIcon(Icon icon) {
  switch (icon) {
    case Icon::Error:
      return TD_ERROR_ICON;
    case Icon::Warning:
      return TD_WARNING_ICON;
    case Icon::Information:
      return TD_INFORMATION_ICON;
  }
  return TD_INFORMATION_ICON;
}

// Gives the same mapping as TaskIcon, but as message box style flags.
UINT BoxIcon(Icon icon) {
  switch (icon) {
    case Icon::Error:
      return MB_ICONERROR;
    case Icon::Warning:
      return MB_ICONWARNING;
    case Icon::Information:
      return MB_ICONINFORMATION;
  }
  return MB_ICONINFORMATION;
}

// Looks up an export and casts it to Fn, going through void* to convert the FARPROC. A null module
// or a missing export yields nullptr, which callers test before calling.
template <typename Fn>
Fn Procedure(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Records which Show method opened a dialog; Callback and Drive branch on it.
enum class Kind { Message, Offer, Progress };

// The labels of the dialog's visible buttons in the order it made them: the first line of a
// command link, without the "&" that marks a key.
std::vector<std::string> ShownButtons(HWND dialog) {
  std::vector<std::string> labels;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        // A class name longer than 63 characters is cut and cannot equal Button, so that child is
        // skipped.
        std::array<wchar_t, 64> name{};
        GetClassNameW(child, name.data(), static_cast<int>(name.size()));
        bool shown = (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0;
        if (std::wstring_view(name.data()) != L"Button" || !shown) return TRUE;
        // Text is read into 256 units, so a longer label is cut.
        std::array<wchar_t, 256> text{};
        GetWindowTextW(child, text.data(), static_cast<int>(text.size()));
        std::string label = port::Utf8FromWide(text.data());
        // For example, "&Retry\nTry again" becomes "Retry". Text with no line break is kept whole.
        label = label.substr(0, label.find('\n'));
        std::erase(label, '&');
        reinterpret_cast<std::vector<std::string>*>(data)->push_back(label);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&labels));
  return labels;
}

}  // namespace

// Holds the state shared by all dialogs: the host window, its icons, the looked-up
// TaskDialogIndirect (null when task dialogs are turned off or missing) and the title every dialog
// uses.
struct TaskDialogUi::Impl {
  TaskDialogUiOptions options;
  HINSTANCE instance = nullptr;
  HWND host = nullptr;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  TaskDialogIndirectFn taskDialog = nullptr;
  std::wstring title = port::WideFromUtf8(kDialogTitle);
  int boxAnswer = 0;  // the button the driver presses on the next message box

  // One task dialog while it is shown.
  struct Shown {
    Shown(Impl& owner, Kind shownKind) : impl(owner), kind(shownKind) {}
    Impl& impl;
    Kind kind;
    // Only the pointers for this kind are set: message for Message; offer and openLink for Offer;
    // progress, transfer and tick for Progress. Each points into the caller's frame and stays
    // valid while Run blocks.
    const MessageDialog* message = nullptr;
    const OfferDialog* offer = nullptr;
    const std::function<void(std::string_view)>* openLink = nullptr;
    const ProgressDialog* progress = nullptr;
    Transfer* transfer = nullptr;
    const std::function<ProgressView()>* tick = nullptr;
    // Holds the driver's cancel plan for a progress dialog. It is checked on each timer tick and
    // reset to Never once acted on, so cancel is pressed only once.
    ProgressCancel driveCancel = ProgressCancel::Never;
    // Set when tick reports finished. From then on the timer does nothing, and the Cancel click
    // posted to close the dialog is let through.
    bool closing = false;
    // Keeps the content text last sent to the dialog, because TDM_SET_ELEMENT_TEXT is given a
    // pointer into it. New text is compared with it first, so unchanged text is not resent.
    std::wstring content;
  };

  static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static HRESULT CALLBACK Callback(HWND dialog, UINT note, WPARAM wParam, LPARAM lParam,
                                   LONG_PTR data);
  void PressBoxButton();
  // The task dialog's button, or none when it could not be shown.
  std::optional<int> Run(TASKDIALOGCONFIG& config, Shown& shown);
  int Box(const std::string& text, UINT type, int driverAnswer);
  void Drive(HWND dialog, Shown& shown);
};

LRESULT CALLBACK TaskDialogUi::Impl::HostProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  // The constructor passes &impl as the create parameter, and it is stored on this first message
  // so later messages can find it. Messages before WM_NCCREATE see a null Impl and go to
  // DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Only the driver's timer is handled here. It fires during MessageBoxW's modal loop, because
  // that loop dispatches the host's messages.
  if (message == WM_TIMER && wParam == kDriveTimer && impl) {
    impl->PressBoxButton();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void TaskDialogUi::Impl::PressBoxButton() {
  // The box is the host's enabled, visible owned window of this thread.
  struct Search {
    HWND owner;
    HWND found;
  } search{host, nullptr};
  // Takes the first visible window of this thread that the host owns.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (GetWindow(window, GW_OWNER) == s->owner && IsWindowVisible(window)) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  // If the box is not up yet, the timer stays set and the search repeats on the next tick, about
  // 50 ms later.
  if (!search.found) return;
  // The timer is stopped before posting, so the button is pressed only once.
  KillTimer(host, kDriveTimer);
  // Simulates a click on the control whose id is boxAnswer, for example IDRETRY in a retry box.
  PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(boxAnswer, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(search.found, boxAnswer)));
}

// Called once from TDN_CREATED, and only with a driver. The script is shown the labels of the
// visible buttons.
void TaskDialogUi::Impl::Drive(HWND dialog, Shown& shown) {
  DialogScript& driver = *options.driver;
  std::vector<std::string> labels = ShownButtons(dialog);
  switch (shown.kind) {
    case Kind::Message:
      // The script answers with a button id. Because the click is posted, it happens after the
      // callback returns.
      PostMessageW(dialog, TDM_CLICK_BUTTON,
                   static_cast<WPARAM>(driver.AnswerMessage(*shown.message, labels)), 0);
      break;
    case Kind::Offer:
      // Each link the script asks for is opened through openLink, and the script is asked again
      // until it chooses install or cancel.
      for (;;) {
        DialogScript::OfferAnswer answer = driver.AnswerOffer(*shown.offer, labels);
        if (answer.link) {
          (*shown.openLink)(*answer.link);
          continue;
        }
        PostMessageW(dialog, TDM_CLICK_BUTTON, answer.install ? kInstallButton : IDCANCEL, 0);
        break;
      }
      break;
    case Kind::Progress:
      // Nothing is done with the plan here; TDN_TIMER checks it against the transfer with
      // CancelDue.
      shown.driveCancel = driver.AnswerProgress(*shown.progress, labels);
      break;
  }
}

HRESULT CALLBACK TaskDialogUi::Impl::Callback(HWND dialog, UINT note, WPARAM wParam, LPARAM lParam,
                                              LONG_PTR data) {
  // data is the Shown that Run passed in, and it lives for the whole TaskDialogIndirect call.
  Shown& shown = *reinterpret_cast<Shown*>(data);
  switch (note) {
    case TDN_CREATED:
      if (shown.kind == Kind::Progress) {
        // A marquee bar moves on its own. A determinate bar gets the range 0 to kProgressRange so
        // that TDN_TIMER can set its position.
        if (shown.progress->marquee) {
          SendMessageW(dialog, TDM_SET_PROGRESS_BAR_MARQUEE, TRUE, kMarqueeSpeedMs);
        } else {
          SendMessageW(dialog, TDM_SET_PROGRESS_BAR_RANGE, 0, MAKELPARAM(0, kProgressRange));
        }
      }
      if (shown.impl.options.driver) shown.impl.Drive(dialog, shown);
      return S_OK;
    case TDN_TIMER: {
      // Timer notes arrive only with TDF_CALLBACK_TIMER, which only ShowProgress sets. After
      // closing is set, no more ticks are taken.
      if (shown.kind != Kind::Progress || shown.closing) return S_OK;
      ProgressView view = (*shown.tick)();
      if (view.finished) {
        // Cancel is pressed for the worker: the dialog closes only once the work is done.
        shown.closing = true;
        PostMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
        return S_OK;
      }
      // An empty bar or content in the view leaves that part of the dialog as it is.
      if (view.bar) SendMessageW(dialog, TDM_SET_PROGRESS_BAR_POS, *view.bar, 0);
      if (view.content) {
        std::wstring content = port::WideFromUtf8(*view.content);
        if (content != shown.content) {
          shown.content = content;
          SendMessageW(dialog, TDM_SET_ELEMENT_TEXT, TDE_CONTENT,
                       reinterpret_cast<LPARAM>(shown.content.c_str()));
        }
      }
      // A driven cancel is posted as a click, so it passes through TDN_BUTTON_CLICKED and
      // PressCancel just as a person's click would.
      if (CancelDue(shown.driveCancel, *shown.transfer)) {
        shown.driveCancel = ProgressCancel::Never;
        PostMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
      }
      return S_OK;
    }
    case TDN_BUTTON_CLICKED:
      // Until closing is set, S_FALSE keeps a progress dialog open on any button, including Esc or
      // the close box that TDF_ALLOW_DIALOG_CANCELLATION permits. Cancel only asks the worker to
      // stop through PressCancel, and the dialog closes when a later tick reports finished.
      if (shown.kind == Kind::Progress && !shown.closing) {
        if (static_cast<int>(wParam) == IDCANCEL) PressCancel(*shown.transfer);
        return S_FALSE;
      }
      return S_OK;
    case TDN_HYPERLINK_CLICKED:
      // lParam is the link's href text, and it is passed on as UTF-8.
      if (shown.kind == Kind::Offer && lParam) {
        (*shown.openLink)(port::Utf8FromWide(reinterpret_cast<const wchar_t*>(lParam)));
      }
      return S_OK;
    default:
      return S_OK;
  }
}

// Fills the fields every dialog shares. Returns nullopt when task dialogs are unavailable or
// TaskDialogIndirect fails, which makes the callers fall back to a message box.
std::optional<int> TaskDialogUi::Impl::Run(TASKDIALOGCONFIG& config, Shown& shown) {
  if (!taskDialog) return std::nullopt;
  config.cbSize = sizeof(config);
  config.hwndParent = host;
  config.hInstance = instance;
  // Dialogs are placed relative to the host, which sits at the screen's centre. The cancellation
  // flag lets Esc and the close box produce IDCANCEL.
  config.dwFlags |= TDF_POSITION_RELATIVE_TO_WINDOW | TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = title.c_str();
  config.pfCallback = &Impl::Callback;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&shown);
  int button = 0;
  if (FAILED(taskDialog(&config, &button, nullptr, nullptr))) return std::nullopt;
  return button;
}

// driverAnswer is the message box id that the driver presses. The timer is set before MessageBoxW
// because the box blocks until it closes, and the box's modal loop dispatches the timer to
// HostProc.
int TaskDialogUi::Impl::Box(const std::string& text, UINT type, int driverAnswer) {
  if (options.driver) {
    boxAnswer = driverAnswer;
    SetTimer(host, kDriveTimer, kDriveTimerMs, nullptr);
  }
  std::wstring wide = port::WideFromUtf8(text);
  int answer = MessageBoxW(host, wide.c_str(), title.c_str(), type | MB_SETFOREGROUND);
  // The timer is killed again in case the box closed before the timer found it.
  if (options.driver) KillTimer(host, kDriveTimer);
  return answer;
}

void PrepareDialogs() {
  // The function is looked up at run time because older systems lack
  // SetProcessDpiAwarenessContext; on those systems nothing is changed.
  auto setDpi =
      Procedure<SetDpiContextFn>(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
  if (setDpi) setDpi(reinterpret_cast<HANDLE>(kPerMonitorAwareV2));
  INITCOMMONCONTROLSEX controls{sizeof(controls),
                                ICC_STANDARD_CLASSES | ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
}

TaskDialogUi::TaskDialogUi(TaskDialogUiOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.options = options;
  impl.instance = GetModuleHandleW(nullptr);
  // The manifest's activation context makes this the version 6 library, the one with task
  // dialogs.
  if (!options.noTaskDialog) {
    impl.taskDialog =
        Procedure<TaskDialogIndirectFn>(LoadLibraryW(L"comctl32.dll"), "TaskDialogIndirect");
  }
  // Loads the icon resource at the system's large and small icon sizes. A failed load leaves a
  // null handle, and ShowOffer and ShowProgress test the handle before using it.
  impl.bigIcon =
      static_cast<HICON>(LoadImageW(impl.instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  impl.smallIcon = static_cast<HICON>(LoadImageW(impl.instance, MAKEINTRESOURCEW(kIconResource),
                                                 IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), 0));
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &Impl::HostProc;
  windowClass.hInstance = impl.instance;
  windowClass.hIcon = impl.bigIcon;
  windowClass.hIconSm = impl.smallIcon;
  windowClass.lpszClassName = kHostClass;
  RegisterClassExW(&windowClass);
  int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  // Being layered, with alpha set to 0 below, makes the window invisible, while WS_EX_APPWINDOW
  // still gives it a taskbar button. As owner of the dialogs, it lends them its icon and taskbar
  // entry.
  impl.host = CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW, kHostClass, impl.title.c_str(),
                              WS_POPUP, x, y, 1, 1, nullptr, nullptr, impl.instance, &impl);
  // Without a host, dialogs are shown with no owner and the icon steps are skipped.
  if (!impl.host) return;
  SetLayeredWindowAttributes(impl.host, 0, 0, LWA_ALPHA);
  if (impl.bigIcon) {
    SendMessageW(impl.host, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(impl.bigIcon));
  }
  if (impl.smallIcon) {
    SendMessageW(impl.host, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(impl.smallIcon));
  }
  ShowWindow(impl.host, SW_SHOW);
  SetForegroundWindow(impl.host);
}

// The window is destroyed before its class is unregistered, and the icons the class refers to are
// destroyed last.
TaskDialogUi::~TaskDialogUi() {
  if (impl_->host) DestroyWindow(impl_->host);
  UnregisterClassW(kHostClass, impl_->instance);
  if (impl_->bigIcon) DestroyIcon(impl_->bigIcon);
  if (impl_->smallIcon) DestroyIcon(impl_->smallIcon);
}

int TaskDialogUi::ShowMessage(const MessageDialog& dialog) {
  Impl& impl = *impl_;
  std::wstring main = port::WideFromUtf8(dialog.main);
  std::wstring content = port::WideFromUtf8(dialog.content);
  // These wide strings must outlive config, whose pointers refer to them until Run returns.
  std::wstring retry = port::WideFromUtf8(dialog.retry.value_or(""));
  std::vector<TASKDIALOG_BUTTON> buttons;
  // The buttons appear as command links in this order; the common Close button comes from
  // dwCommonButtons.
  if (dialog.retry) buttons.push_back({kRetryButton, retry.c_str()});
  if (dialog.offerWebPage) buttons.push_back({kWebPageButton, kWebPageLink});

  TASKDIALOGCONFIG config{};
  config.dwFlags = TDF_USE_COMMAND_LINKS;
  config.dwCommonButtons = TDCBF_CLOSE_BUTTON;
  config.pszMainIcon = TaskIcon(dialog.icon);
  config.pszMainInstruction = main.c_str();
  config.pszContent = content.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.empty() ? nullptr : buttons.data();
  Impl::Shown shown(impl, Kind::Message);
  shown.message = &dialog;
  // A task dialog that was shown returns its pressed button id directly.
  if (auto button = impl.Run(config, shown)) return *button;

  // A message box has no room for the web page's link.
  MessageDialog boxed = dialog;
  boxed.offerWebPage = false;
  // Without a driver the value is 0, and Box then ignores it.
  int driven = impl.options.driver ? impl.options.driver->AnswerMessage(boxed) : 0;
  std::string text = dialog.main + "\n\n" + dialog.content;
  if (dialog.retry) {
    int answer = impl.Box(text + "\n\nTry again?", MB_RETRYCANCEL | BoxIcon(dialog.icon),
                          driven == kRetryButton ? IDRETRY : IDCANCEL);
    return answer == IDRETRY ? kRetryButton : kCloseButton;
  }
  impl.Box(text, MB_OK | BoxIcon(dialog.icon), IDOK);
  return kCloseButton;
}

bool TaskDialogUi::ShowOffer(const OfferDialog& dialog,
                             const std::function<void(std::string_view target)>& openLink) {
  Impl& impl = *impl_;
  std::wstring main = port::WideFromUtf8(dialog.main);
  std::wstring content = port::WideFromUtf8(dialog.content);
  // This is the only command link. The common Cancel button, or any dismissal, gives a different
  // id, so the result is false.
  TASKDIALOG_BUTTON install{kInstallButton, kInstallLink};
  TASKDIALOGCONFIG config{};
  config.dwFlags = TDF_USE_COMMAND_LINKS | TDF_ENABLE_HYPERLINKS;
  config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
  // Uses the application's icon when it loaded, and otherwise the stock information icon.
  if (impl.bigIcon) {
    config.dwFlags |= TDF_USE_HICON_MAIN;
    config.hMainIcon = impl.bigIcon;
  } else {
    config.pszMainIcon = TD_INFORMATION_ICON;
  }
  config.pszMainInstruction = main.c_str();
  config.pszContent = content.c_str();
  config.cButtons = 1;
  config.pButtons = &install;
  Impl::Shown shown(impl, Kind::Offer);
  shown.offer = &dialog;
  shown.openLink = &openLink;
  if (auto button = impl.Run(config, shown)) return *button == kInstallButton;

  OfferDialog boxed = dialog;
  // The script is shown plainContent because the box text uses it in place of content.
  boxed.content = dialog.plainContent;
  int driven = 0;
  if (impl.options.driver) {
    // A message box has no links to follow.
    DialogScript::OfferAnswer answer;
    // Link answers are dropped, and the script is asked again until it decides.
    do {
      answer = impl.options.driver->AnswerOffer(boxed);
    } while (answer.link);
    // Without a driver, driven stays 0 and is unused, because Box then sets no timer.
    driven = answer.install ? IDYES : IDNO;
  }
  return impl.Box(dialog.main + "\n\n" + dialog.plainContent + "\n\nDownload and install now?",
                  MB_YESNO | MB_ICONINFORMATION, driven) == IDYES;
}

void TaskDialogUi::ShowProgress(const ProgressDialog& dialog, Transfer& transfer,
                                const std::function<ProgressView()>& tick) {
  Impl& impl = *impl_;
  std::wstring main = port::WideFromUtf8(dialog.main);
  TASKDIALOGCONFIG config{};
  config.dwFlags =
      TDF_CALLBACK_TIMER | (dialog.marquee ? TDF_SHOW_MARQUEE_PROGRESS_BAR : TDF_SHOW_PROGRESS_BAR);
  config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
  if (impl.bigIcon) {
    config.dwFlags |= TDF_USE_HICON_MAIN;
    config.hMainIcon = impl.bigIcon;
  }
  Impl::Shown shown(impl, Kind::Progress);
  shown.progress = &dialog;
  shown.transfer = &transfer;
  shown.tick = &tick;
  shown.content = port::WideFromUtf8(dialog.content);
  // pszContent gets its own copy because the timer reassigns shown.content while the dialog is up,
  // which could move the buffer that config points at.
  std::wstring content = shown.content;
  config.pszMainInstruction = main.c_str();
  config.pszContent = content.c_str();
  // Returns once the dialog closes, which Callback allows only after tick reports finished.
  if (impl.Run(config, shown)) return;

  // Without a task dialog there is nothing to show progress in: the work is waited for, with
  // the host's messages handled meanwhile.
  ProgressCancel cancel =
      impl.options.driver ? impl.options.driver->AnswerProgress(dialog) : ProgressCancel::Never;
  // Polls tick until it reports finished, pressing a due cancel only once.
  for (;;) {
    if (tick().finished) return;
    if (CancelDue(cancel, transfer)) {
      PressCancel(transfer);
      cancel = ProgressCancel::Never;
    }
    // Waits up to kWaitTickMs or until input arrives, then drains the queue so the host window
    // keeps handling its messages.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kWaitTickMs, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

}  // namespace upd
