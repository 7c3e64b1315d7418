/* The placeholder desktop manager: a small window that names the product and can be closed. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

enum { ID_CLOSE = 1 };
enum { CLIENT_WIDTH = 360, CLIENT_HEIGHT = 150 };
/* Without WS_THICKFRAME and WS_MAXIMIZEBOX the window cannot be resized or maximized, so the fixed
   layout stays valid. */
static const DWORD WINDOW_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

static const wchar_t CLASS_NAME[] = L"StelvaneLauncherWindow";
static const wchar_t TITLE[] = L"Stelvane 管理器";
static const wchar_t CLOSE_TEXT[] = L"关闭";

/* Returns the system message font, or the stock GUI font when the metrics query fails. */
static HFONT message_font(void) {
    NONCLIENTMETRICSW metrics;
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        return (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

static void add_controls(HWND window, HINSTANCE instance) {
    HFONT font = message_font();
    /* The label spans x 20 to 340 (width 360 - 40), leaving a 20-pixel margin on each side. */
    HWND label = CreateWindowExW(0, L"STATIC", TITLE, WS_CHILD | WS_VISIBLE | SS_CENTER, 20, 36,
                                 CLIENT_WIDTH - 40, 24, window, NULL, instance, NULL);
    /* The button is centred at x = (360 - 100) / 2 = 130. Its ID_CLOSE child ID goes in the HMENU
       slot, which is how WM_COMMAND identifies the button. */
    HWND button = CreateWindowExW(0, L"BUTTON", CLOSE_TEXT,
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                  (CLIENT_WIDTH - 100) / 2, 86, 100, 28, window,
                                  (HMENU)(INT_PTR)ID_CLOSE, instance, NULL);
    SendMessageW(label, WM_SETFONT, (WPARAM)font, TRUE);
    SendMessageW(button, WM_SETFONT, (WPARAM)font, TRUE);
}

static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        add_controls(window, ((CREATESTRUCTW*)lparam)->hInstance);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wparam) == ID_CLOSE) {
            /* Destroying the window sends WM_DESTROY, whose PostQuitMessage ends the message loop
               in wWinMain. */
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show) {
    (void)previous;
    (void)command_line;
    WNDCLASSEXW window_class = {0};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    /* Loads icon resource 1 of this executable. If that resource is absent, hIcon is NULL and the
       system default icon is shown. */
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    window_class.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    window_class.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    window_class.lpszClassName = CLASS_NAME;
    if (!RegisterClassExW(&window_class)) {
        return 1;
    }
    RECT frame = {0, 0, CLIENT_WIDTH, CLIENT_HEIGHT};
    /* Converts the 360 x 150 client rectangle into the outer window size with caption and borders
       (FALSE means no menu bar), so the client area matches the layout. */
    AdjustWindowRectEx(&frame, WINDOW_STYLE, FALSE, 0);
    HWND window = CreateWindowExW(0, CLASS_NAME, TITLE, WINDOW_STYLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, NULL, NULL,
                                  instance, NULL);
    if (!window) {
        return 1;
    }
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message;
    /* GetMessageW returns 0 on WM_QUIT and -1 on error. Testing for > 0 ends the loop in both
       cases. */
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        /* IsDialogMessageW handles keyboard navigation, such as Tab between WS_TABSTOP controls. A
           message it has consumed must not be dispatched again. */
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return (int)message.wParam;
}
