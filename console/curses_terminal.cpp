// The ncursesw terminal backend: code page 437 glyphs in PC colours, only
// changed cells sent, terminal keys translated to PC codes, a lone Esc told
// from an Alt prefix, resize handling, tones, and terminal restore on exit,
// at exit() and on signals.
#include "console/curses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <string_view>

#include "codepage/cp437.h"

// term.h names terminal capabilities as macros; this one clashes with the
// screen model's field.
#undef cursor_visible

namespace console {
namespace {

// Time after an Esc within which a further key makes it an Alt prefix; with
// the curses escape delay below a lone Esc is answered in about 50 ms.
constexpr int kEscDelayMs = 25;
constexpr int kAltWaitMs = 25;
// A terminal type that every terminal emulator of today answers to.
constexpr std::string_view kExampleType = "xterm-256color";
// PC colour number -> curses colour number.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};
// The signals that end the process by default and can come from the
// keyboard (Ctrl+C, Ctrl+\), from outside, or from a crash.
constexpr std::array<int, 13> kCaughtSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP,  SIGSEGV,
                                                SIGBUS, SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,
                                                SIGSYS, SIGXCPU, SIGXFSZ};

// Curses function and editing keys -> PC codes.
struct KeyMap {
    int curses;
    Key pc;
};
constexpr KeyMap kKeyMap[] = {
    {KEY_UP, kUp},
    {KEY_DOWN, kDown},
    {KEY_LEFT, kLeft},
    {KEY_RIGHT, kRight},
    {KEY_HOME, kHome},
    {KEY_END, kEnd},
    {KEY_PPAGE, kPgUp},
    {KEY_NPAGE, kPgDn},
    {KEY_DC, kDel},
    {KEY_IC, kIns},
    {KEY_BACKSPACE, kBackspace},
    {KEY_ENTER, kEnter},
    {KEY_BTAB, kShiftTab},
    {KEY_A1, kHome},
    {KEY_A3, kPgUp},
    {KEY_C1, kEnd},
    {KEY_C3, kPgDn},
    {KEY_FIND, kHome},
    {KEY_SELECT, kEnd},
    {KEY_F(11), kF11},
    {KEY_F(12), kF12},
    // Shifted editing keys read as the keys themselves, as they do where
    // the terminal's sequence is parsed here (modifiers are not told apart).
    {KEY_SR, kUp},
    {KEY_SF, kDown},
    {KEY_SLEFT, kLeft},
    {KEY_SRIGHT, kRight},
    {KEY_SHOME, kHome},
    {KEY_SEND, kEnd},
    {KEY_SPREVIOUS, kPgUp},
    {KEY_SNEXT, kPgDn},
    {KEY_SDC, kDel},
    {KEY_SIC, kIns},
};

// Keys that terminfo defines only as extended capabilities (curses gives
// them codes above KEY_MAX): the name without its modifier digits -> PC code.
struct NamedKey {
    std::string_view name;
    Key pc;
};
constexpr NamedKey kNamedKeys[] = {
    {"kUP", kUp},          {"kDN", kDown},    {"kLFT", kLeft},     {"kRIT", kRight},
    {"kHOM", kHome},       {"kEND", kEnd},    {"kPRV", kPgUp},     {"kNXT", kPgDn},
    {"kDC", kDel},         {"kIC", kIns},     {"kcbt", kShiftTab}, {"kpADD", kGreyPlus},
    {"kpSUB", kGreyMinus}, {"kpMUL", 0x372A}, {"kpDIV", 0x352F},  // grey * and /
};

}  // namespace

struct CursesTerminal::State {
    SCREEN* screen = nullptr;
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
    int out_fd = -1;
    int in_fd = -1;
    bool active = false;
    bool colours = false;
    bool sixteen = false;  // 16 foreground colours (else bright through bold)
    bool too_small = false;
    bool virtual_console = false;
    bool signals = false;
    bool have_termios = false;
    struct termios saved_termios {};
    char restore_seq[256] = {};
    std::size_t restore_len = 0;
    std::array<struct sigaction, kCaughtSignals.size()> old_actions{};
    Screen model;  // the last screen given to Present
    Screen drawn;  // what the terminal shows
    bool drawn_valid = false;
    std::deque<Key> pending;
};

namespace {

// The one backend whose terminal the signal handlers and exit() restore.
CursesTerminal::State* g_active = nullptr;
CursesTerminal* g_active_terminal = nullptr;

// The string capability of the current terminal, or null when it has none.
const char* StringCap(const char* name) {
    char* cap = tigetstr(const_cast<char*>(name));
    return cap == nullptr || cap == reinterpret_cast<char*>(-1) ? nullptr : cap;
}

bool HasCap(const char* name) {
    return StringCap(name) != nullptr;
}

void AppendCap(CursesTerminal::State& s, const char* name) {
    const char* cap = StringCap(name);
    if (cap == nullptr) return;
    std::size_t n = std::strlen(cap);
    if (s.restore_len + n >= sizeof s.restore_seq) return;
    std::memcpy(s.restore_seq + s.restore_len, cap, n);
    s.restore_len += n;
}

// Only async-signal-safe calls: put the terminal back, then end as the
// signal would have.
void OnSignal(int sig) {
    CursesTerminal::State* s = g_active;
    if (s != nullptr) {
        g_active = nullptr;
        if (s->restore_len > 0) {
            ssize_t ignored = write(s->out_fd, s->restore_seq, s->restore_len);
            (void)ignored;
        }
        if (s->have_termios) tcsetattr(s->in_fd, TCSANOW, &s->saved_termios);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

void RestoreAtExit() {
    if (g_active_terminal != nullptr) g_active_terminal->Restore();
}

void EnsureUtf8Locale() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

// Colour pair of a foreground and background on a terminal with 8 colours:
// 64 combinations in pairs 0..63, grey on black in pair 0 (which curses
// shows as white on black) so that terminals with 64 pairs suffice.
short EightColourPair(int fg, int bg) {
    int n = (fg & 7) + 8 * bg;
    constexpr int kGreyOnBlack = kGrey;
    return static_cast<short>(n == kGreyOnBlack ? 0 : n == 0 ? kGreyOnBlack : n);
}

attr_t CellAttrs(const CursesTerminal::State& s, Attr a, short* pair) {
    int fg = Foreground(a);
    int bg = Background(a);
    attr_t attrs = Blinks(a) ? A_BLINK : A_NORMAL;
    *pair = 0;
    if (!s.colours) {
        if (bg != kBlack) attrs |= A_REVERSE;
        if (fg & kBright) attrs |= A_BOLD;
        return attrs;
    }
    if (s.sixteen) {
        *pair = static_cast<short>(1 + fg + 16 * bg);
    } else {
        *pair = EightColourPair(fg, bg);
        if (fg & kBright) attrs |= A_BOLD;
    }
    return attrs;
}

}  // namespace

CursesTerminal::CursesTerminal(std::unique_ptr<State> state) : state_(std::move(state)) {}

CursesTerminal::~CursesTerminal() {
    Restore();
}

std::string TerminalType(const CursesOptions& options) {
    if (!options.term.empty()) return options.term;
    const char* term = std::getenv("TERM");
    return term != nullptr ? term : "";
}

std::string TerminalProblemText(TerminalProblem problem, std::string_view term) {
    const std::string type(term);
    const std::string example(kExampleType);
    switch (problem) {
        case TerminalProblem::kNone:
            break;
        case TerminalProblem::kNoType:
            return "TERM is not set; set it to your terminal type (for example " + example + ")";
        case TerminalProblem::kUnknownType:
            return "the terminal type \"" + type +
                   "\" is not known to terminfo; set TERM to your terminal type (for example " +
                   example + "), or install its description (Debian package ncurses-term)";
        case TerminalProblem::kNoCursorAddressing:
            return "the terminal type \"" + type +
                   "\" cannot place the cursor; run the program in a full-screen terminal and "
                   "set TERM to its type (for example " +
                   example + ")";
        case TerminalProblem::kAlreadyOpen:
            return "the terminal is already in use by this program";
    }
    return {};
}

std::string TooSmallText(int width, int height) {
    return "Terminal too small: " + std::to_string(width) + " x " + std::to_string(height) + ", " +
           std::to_string(kScreenCols) + " x " + std::to_string(kScreenRows) +
           " needed; enlarge the window";
}

std::unique_ptr<CursesTerminal> CursesTerminal::Open(const CursesOptions& options,
                                                     TerminalProblem* problem) {
    TerminalProblem ignored = TerminalProblem::kNone;
    TerminalProblem& why = problem != nullptr ? *problem : ignored;
    why = TerminalProblem::kNone;
    if (g_active_terminal != nullptr) {
        why = TerminalProblem::kAlreadyOpen;
        return nullptr;
    }
    // Without a type curses would guess one; the user is better told.
    const std::string type = TerminalType(options);
    if (type.empty()) {
        why = TerminalProblem::kNoType;
        return nullptr;
    }
    EnsureUtf8Locale();
    auto s = std::make_unique<State>();
    s->out = options.out ? options.out : stdout;
    s->in = options.in ? options.in : stdin;
    s->out_fd = fileno(s->out);
    s->in_fd = fileno(s->in);
    if (isatty(s->in_fd) && tcgetattr(s->in_fd, &s->saved_termios) == 0) s->have_termios = true;
    // The type's description is looked at before curses starts, so that a
    // terminal that cannot be used is refused without a byte sent to it.
    int setup_error = 0;
    if (setupterm(type.c_str(), s->out_fd, &setup_error) != OK) {
        why = TerminalProblem::kUnknownType;
        return nullptr;
    }
    // A terminal that cannot place the cursor (dumb, a printer) would show
    // the screen as a stream of characters.
    const bool places_cursor = HasCap("cup");
    del_curterm(cur_term);
    if (!places_cursor) {
        why = TerminalProblem::kNoCursorAddressing;
        return nullptr;
    }
    s->screen = newterm(type.c_str(), s->out, s->in);
    if (s->screen == nullptr) {
        why = TerminalProblem::kUnknownType;
        return nullptr;
    }
    set_term(s->screen);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(kEscDelayMs);
    curs_set(0);
    if (has_colors() && start_color() == OK) {
        s->colours = true;
        s->sixteen = COLORS >= 16 && COLOR_PAIRS >= 129;
        if (!s->sixteen && COLOR_PAIRS < 64) s->colours = false;
    }
    if (s->colours) {
        int fgs = s->sixteen ? 16 : 8;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < fgs; ++fg) {
                short cf = static_cast<short>(kCursesColour[fg & 7] + ((fg & 8) ? 8 : 0));
                short pair =
                    s->sixteen ? static_cast<short>(1 + fg + 16 * bg) : EightColourPair(fg, bg);
                if (pair != 0) init_pair(pair, cf, kCursesColour[bg]);
            }
        }
    }
    int kbtype = 0;
    s->virtual_console = ioctl(s->out_fd, KDGKBTYPE, &kbtype) == 0;
    AppendCap(*s, "sgr0");
    AppendCap(*s, "cnorm");
    AppendCap(*s, "rmkx");
    AppendCap(*s, "rmcup");
    s->active = true;
    s->too_small = LINES < kScreenRows || COLS < kScreenCols;

    auto terminal = std::unique_ptr<CursesTerminal>(new CursesTerminal(std::move(s)));
    State& st = *terminal->state_;
    g_active = &st;
    g_active_terminal = terminal.get();
    static bool exit_hook = false;
    if (!exit_hook) {
        std::atexit(RestoreAtExit);
        exit_hook = true;
    }
    if (options.handle_signals) {
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
            sigaction(kCaughtSignals[i], &sa, &st.old_actions[i]);
            // A signal ignored by whoever started us (nohup) stays ignored.
            if (st.old_actions[i].sa_handler == SIG_IGN) {
                sigaction(kCaughtSignals[i], &st.old_actions[i], nullptr);
            }
        }
        st.signals = true;
    }
    erase();
    refresh();
    return terminal;
}

void CursesTerminal::Restore() {
    State& s = *state_;
    if (!s.active) return;
    s.active = false;
    if (s.signals) {
        for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
            sigaction(kCaughtSignals[i], &s.old_actions[i], nullptr);
        }
        s.signals = false;
    }
    if (g_active == &s) g_active = nullptr;
    if (g_active_terminal == this) g_active_terminal = nullptr;
    set_term(s.screen);
    curs_set(1);
    endwin();
    delscreen(s.screen);
    s.screen = nullptr;
    std::fflush(s.out);
}

long CursesTerminal::BytesWritten() const {
    std::fflush(state_->out);
    struct stat st {};
    if (fstat(state_->out_fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<long>(st.st_size);
}

void CursesTerminal::Invalidate() {
    state_->drawn_valid = false;
    if (state_->active) clearok(curscr, TRUE);
}

bool CursesTerminal::HasColours() const {
    return state_->colours;
}

void CursesTerminal::Present(const Screen& screen) {
    State& s = *state_;
    s.model = screen;
    if (!s.active) return;
    if (s.too_small) {
        erase();
        // Written from the top-left, wrapping in a narrow window.
        mvaddstr(0, 0, TooSmallText(COLS, LINES).c_str());
        curs_set(0);
        refresh();
        s.drawn_valid = false;
        return;
    }
    for (int r = 0; r < kScreenRows; ++r) {
        auto row = screen.Row(r);
        auto old = s.drawn.Row(r);
        for (int c = 0; c < kScreenCols; ++c) {
            if (s.drawn_valid && row[c] == old[c]) continue;
            short pair = 0;
            attr_t attrs = CellAttrs(s, row[c].attr, &pair);
            wchar_t glyph[2] = {static_cast<wchar_t>(cp437::Cp437ToUnicode(row[c].ch)), 0};
            cchar_t cc;
            setcchar(&cc, glyph, attrs, pair, nullptr);
            mvadd_wch(r, c, &cc);
        }
    }
    s.drawn = screen;
    s.drawn_valid = true;
    if (screen.cursor_visible) {
        move(screen.cursor_row, screen.cursor_col);
        curs_set(1);
    } else {
        curs_set(0);
    }
    refresh();
}

namespace {

// Handles a size change: a plain message while the terminal is too small,
// a full repaint when it is large enough again.
void OnResize(CursesTerminal& t, CursesTerminal::State& s) {
    s.too_small = LINES < kScreenRows || COLS < kScreenCols;
    s.drawn_valid = false;
    clearok(curscr, TRUE);
    erase();
    t.Present(s.model);
}

// One raw input from curses within the timeout (-1: wait): OK with a
// character, KEY_CODE_YES with a function key, ERR when none came.
int RawInput(int timeout_ms, wint_t* wc) {
    wtimeout(stdscr, timeout_ms);
    int rc = wget_wch(stdscr, wc);
    wtimeout(stdscr, -1);
    return rc;
}

Key TranslateFunctionKey(int code) {
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
        return static_cast<Key>(kF1 + ((code - KEY_F(1)) << 8));
    }
    for (const KeyMap& m : kKeyMap) {
        if (m.curses == code) return m.pc;
    }
    if (code > KEY_MAX) {
        const char* full = keyname(code);
        std::string_view name = full != nullptr ? full : "";
        while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.remove_suffix(1);
        for (const NamedKey& n : kNamedKeys) {
            if (n.name == name) return n.pc;
        }
    }
    return kNoKey;
}

Key TranslateChar(wint_t wc) {
    switch (wc) {
        case '\r':
            return kEnter;
        case '\n':
            return kCtrlEnter;
        case 127:
        case 8:
            return kBackspace;
        default:
            break;
    }
    if (wc < 0x80) return KeyForChar(static_cast<char>(wc));
    int b = cp437::UnicodeToCp437(static_cast<char32_t>(wc));
    return b >= 0 ? MakeKey(0, static_cast<std::uint8_t>(b)) : kNoKey;
}

// Keypad and cursor sequences that curses did not know for this terminal
// (ESC O x and ESC [ params final). The cursor finals are shared by both.
Key CursorFinal(wint_t c) {
    switch (c) {
        case 'A':
            return kUp;
        case 'B':
            return kDown;
        case 'C':
            return kRight;
        case 'D':
            return kLeft;
        case 'H':
            return kHome;
        case 'F':
            return kEnd;
        default:
            return kNoKey;
    }
}

Key TranslateSs3(wint_t c) {
    if (Key k = CursorFinal(c); k != kNoKey) return k;
    if (c == 'M') return kEnter;
    if (c == 'k') return kGreyPlus;
    if (c == 'm') return kGreyMinus;
    if (c >= 'P' && c <= 'S') return static_cast<Key>(kF1 + ((c - 'P') << 8));
    if (c >= 'p' && c <= 'y') return KeyForChar(static_cast<char>('0' + (c - 'p')));
    if (c == 'j' || c == 'o' || c == 'n' || c == 'X') {
        return KeyForChar(c == 'j' ? '*' : c == 'o' ? '/' : c == 'n' ? '.' : '=');
    }
    return kNoKey;
}

Key TranslateCsi(int param, wint_t final) {
    if (Key k = CursorFinal(final); k != kNoKey) return k;
    if (final == 'Z') return kShiftTab;
    if (final != '~') return kNoKey;
    switch (param) {
        case 1:
        case 7:
            return kHome;
        case 2:
            return kIns;
        case 3:
            return kDel;
        case 4:
        case 8:
            return kEnd;
        case 5:
            return kPgUp;
        case 6:
            return kPgDn;
        default:
            return kNoKey;
    }
}

// What follows an Esc: nothing in time (a lone Esc), an Alt combination, or
// a sequence; another key makes both count.
Key AfterEsc(CursesTerminal::State& s) {
    wint_t c = 0;
    int rc = RawInput(kAltWaitMs, &c);
    if (rc == ERR) return kEsc;
    if (rc == KEY_CODE_YES) return TranslateFunctionKey(static_cast<int>(c));
    if (c == 'O' || c == '[') {
        wint_t d = 0;
        if (RawInput(kAltWaitMs, &d) != OK) return AltLetter(static_cast<char>(c));
        if (c == 'O') return TranslateSs3(d);
        int param = 0;
        bool first = true;
        while (d >= '0' && d <= ';') {  // parameters; only the first number counts
            if (d == ';') first = false;
            if (first && d >= '0' && d <= '9' && param < 1000) param = param * 10 + (d - '0');
            if (RawInput(kAltWaitMs, &d) != OK) return kNoKey;
        }
        return TranslateCsi(param, d);
    }
    if (c < 0x80) {
        Key alt = AltLetter(static_cast<char>(c));
        if (alt == kNoKey) alt = AltDigit(static_cast<char>(c));
        if (alt != kNoKey) return alt;
    }
    Key next = c == 27 ? kEsc : TranslateChar(c);
    if (next != kNoKey) s.pending.push_back(next);
    return kEsc;
}

// One key within the timeout (-1: wait), translated; false when none came.
// Keys read while the terminal is too small are dropped.
bool Fetch(CursesTerminal& t, CursesTerminal::State& s, int timeout_ms, Key* out) {
    for (;;) {
        wint_t wc = 0;
        int rc = RawInput(timeout_ms, &wc);
        if (rc == ERR) {
            if (timeout_ms >= 0) return false;
            napms(10);  // input closed or interrupted: do not spin
            continue;
        }
        Key key = kNoKey;
        if (rc == KEY_CODE_YES) {
            if (wc == KEY_RESIZE) {
                OnResize(t, s);
                continue;
            }
            key = TranslateFunctionKey(static_cast<int>(wc));
        } else if (wc == 27) {
            key = AfterEsc(s);
        } else {
            key = TranslateChar(wc);
        }
        if (key == kNoKey || s.too_small) {
            if (timeout_ms >= 0) return false;
            continue;
        }
        *out = key;
        return true;
    }
}

}  // namespace

Key CursesTerminal::ReadKey() {
    State& s = *state_;
    if (!s.active) return kEsc;
    if (!s.pending.empty()) {
        Key k = s.pending.front();
        s.pending.pop_front();
        return k;
    }
    Key key = kNoKey;
    while (!Fetch(*this, s, -1, &key)) {
    }
    return key;
}

bool CursesTerminal::KeyWaiting() {
    State& s = *state_;
    if (!s.active) return false;
    if (!s.pending.empty()) return true;
    Key key = kNoKey;
    if (!Fetch(*this, s, 0, &key)) return false;
    s.pending.push_front(key);
    return true;
}

void CursesTerminal::FlushInput() {
    state_->pending.clear();
    if (state_->active) flushinp();
}

void CursesTerminal::Sleep(int milliseconds) {
    if (milliseconds <= 0) return;
    struct timespec ts {
        milliseconds / 1000, (milliseconds % 1000) * 1000000L
    };
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

long CursesTerminal::Hundredths() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local {};
    localtime_r(&ts.tv_sec, &local);
    return (local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec) * 100L +
           ts.tv_nsec / 10000000L;
}

void CursesTerminal::Tone(int frequency, int duration_ms) {
    State& s = *state_;
    if (s.active && frequency > 0) {
        bool sounded = false;
        if (s.virtual_console && frequency >= 20 && frequency <= 32767) {
            unsigned long arg = (static_cast<unsigned long>(duration_ms) << 16) |
                                (1193180UL / static_cast<unsigned long>(frequency));
            sounded = ioctl(s.out_fd, KDMKTONE, arg) == 0;
        }
        if (!sounded) beep();
    }
    Sleep(duration_ms);
}

}  // namespace console
