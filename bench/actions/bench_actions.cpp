// Timings of every action of the window's controller, APP, on a real window under the
// offscreen platform, on generated stores of 1,000 to 1,000,000 realistic records
// ("insertdata/1000/..."), and on the store shapes of generated_store.h: empty objects, one
// long remark, long numbers ("insertdata/empty/...", "insertdata/remark/...",
// "insertdata/digits/...").
//
// Each action is set against a floor measured on the same file in the same process: read
// the store's bytes and rewrite them atomically (temporary file beside it, write, fsync,
// rename, fsync of the folder), with no parsing. Any action of this program reads the whole
// store, and the changing ones rewrite it whole, so the floor is what the disk alone costs;
// the ratio "x_floor" says how far an action is above it.
//
// A second floor, the read floor, leaves the disk's syncs out, which cost three times more
// on one machine than on another while a lookup syncs nothing: read the store's bytes in
// 256 KiB pieces into one reused buffer and find the looked-up username's written form in
// them (memmem), as the least any lookup must do. "x_read" sets an action against it.
//
// Where the floor is measured: inside every benchmark, once in every iteration, right
// before the action's own timed run, on the file the action then reads. This is more robust
// than running a floor benchmark first and dividing by its result later: on a busy machine
// (other builds, other disk traffic) both halves of the ratio see the same moments of load,
// and the ratio does not depend on benchmark order or on running each action in a process
// of its own. The standalone "floor" benchmark reports the floor's own time as well.
//
// What is timed for an action: the call on APP and the events it leaves behind (the list's
// relayout, the repaint), until the event queue is quiet, which is what the user waits for.
// Outside the timed part: putting the store back after a change, the floor, and emptying
// the console pane, so that a console grown over thousands of runs does not slow later ones.
//
//   bench_actions [--stores=DIR] [--work=DIR] [benchmark options]
//     --stores  where make_bench_store wrote kernwl-NAME.ini and kernwl-NAME.target (NAME a
//               record count or a shape); a missing store is generated in this process
//               (then the peak memory includes that).
//     --work    where the working copies live, one folder per store, each holding the store
//               as "kernwl-NAME/kernwl.ini". Default: a temporary folder.
// At exit it prints "peak_rss_kib N" (getrusage's ru_maxrss) on the standard error stream.

#include "bench/common/generated_store.h"
#include "store/json/json_value.h"
#include "store/json/json_writer.h"
#include "store/json/written_form.h"
#include "store/store_file.h"
#include "window/app.h"
#include "window/background.h"
#include "window/console_pane.h"
#include "window/main_window.h"
#include "window/message_boxes.h"
#include "window/records_model.h"
#include "window/records_view.h"
#include "window/texts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <string.h> // memmem
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillock;
using quillock::bench::GeneratedStore;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// ---------------------------------------------------------------------------------------
// The floor, in plain POSIX calls.

// Reads the whole file at `path` and rewrites the same bytes atomically in its folder.
// The buffer is mapped and unmapped here, so that none of it stays in the process.
void floor_rewrite(const std::string &path, const std::string &folder)
{
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail("open " + path);
    struct stat info { };
    if (::fstat(in, &info) != 0)
        fail("fstat " + path);
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    const std::size_t mapped = size == 0 ? 1 : size;
    void *buffer = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED)
        fail("mmap");
    char *bytes = static_cast<char *>(buffer);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::read(in, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("read " + path);
        done += static_cast<std::size_t>(n);
    }
    ::close(in);

    std::string temp = folder + "/.kernwl.ini.floor.XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0)
        fail("mkostemp in " + folder);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(out, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("write " + temp);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(out) != 0)
        fail("fsync " + temp);
    if (::close(out) != 0)
        fail("close " + temp);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        fail("rename " + temp);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        fail("open " + folder);
    if (::fsync(dir) != 0 && errno != EINVAL)
        fail("fsync " + folder);
    ::close(dir);
    ::munmap(buffer, mapped);
}

// Reads the whole file at `path` in pieces of 256 KiB into one buffer used again and again,
// and finds `needle` in it, across the pieces' ends too. Returns whether it is there.
bool floor_read(const std::string &path, std::string_view needle)
{
    constexpr std::size_t kPiece = 256 * 1024;
    static std::vector<char> buffer;
    const std::size_t overlap = needle.empty() ? 0 : needle.size() - 1;
    buffer.resize(kPiece + overlap);
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail("open " + path);
    bool found = false;
    std::size_t kept = 0; // the last bytes of the previous piece, at the buffer's start
    for (;;) {
        const ssize_t n = ::read(in, buffer.data() + kept, kPiece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("read " + path);
        if (n == 0)
            break;
        const std::size_t filled = kept + static_cast<std::size_t>(n);
        if (!found && ::memmem(buffer.data(), filled, needle.data(), needle.size()) != nullptr)
            found = true;
        kept = std::min(overlap, filled);
        std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
    }
    ::close(in);
    return found;
}

// What the read floor looks for: the member name and the username as the writer writes them.
std::string written_username(const std::string &username)
{
    return store_json_text(JsonValue::string(std::string(member::username))) + std::string(written_form::kNameSeparator)
        + store_json_text(JsonValue::string(username));
}

// ---------------------------------------------------------------------------------------
// Stores and their working copies.

struct Options {
    std::string stores;
    std::string work;
};
Options g_options;

struct Workspace {
    GeneratedStore store; // the generated original, never written by a benchmark
    std::string folder;   // the working directory the actions run in
    std::string path;     // folder + "/kernwl.ini"
};

// Copies the original over the working store in the kernel, and syncs it, as the program's
// own previous rewrite would have left it.
void restore(const Workspace &space)
{
    const int in = ::open(space.store.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail("open " + space.store.path);
    const int out = ::open(space.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        fail("open " + space.path);
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("copy_file_range to " + space.path);
        if (n == 0)
            break;
    }
    if (::fsync(out) != 0)
        fail("fsync " + space.path);
    ::close(in);
    ::close(out);
}

struct FileState {
    ino_t inode = 0;
    off_t size = 0;
};

FileState file_state(const std::string &path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        fail("stat " + path);
    return {info.st_ino, info.st_size};
}

// The store by its name: a record count or a shape.
const Workspace &workspace(const std::string &name)
{
    static std::map<std::string, std::unique_ptr<Workspace>> spaces;
    std::unique_ptr<Workspace> &slot = spaces[name];
    if (!slot) {
        auto space = std::make_unique<Workspace>();
        if (!bench::load_generated_store(g_options.stores, name, space->store)) {
            std::fprintf(stderr,
                         "bench_actions: generating the store %s in this process "
                         "(its peak memory then includes the generator)\n",
                         name.c_str());
            space->store = bench::generate_named(g_options.stores, name);
        }
        space->folder = g_options.work + "/kernwl-" + name;
        if (!QDir().mkpath(QString::fromStdString(space->folder)))
            throw std::runtime_error("cannot create " + space->folder);
        space->path = space->folder + "/" + kStoreFileName;
        restore(*space);
        slot = std::move(space);
    }
    return *slot;
}

// ---------------------------------------------------------------------------------------
// The window and its controller.

// Message boxes that nobody sees; a benchmark that shows one has gone wrong.
class SilentBoxes : public MessageBoxes {
public:
    int shown = 0;
    QString last;
    void info(const QString &title, const QString &message) override { note(title, message); }
    void warning(const QString &title, const QString &message) override { note(title, message); }
    bool question(const QString &title, const QString &message) override
    {
        note(title, message);
        return true;
    }

private:
    void note(const QString &title, const QString &message)
    {
        ++shown;
        last = title + QStringLiteral(": ") + message;
    }
};

struct Window {
    SilentBoxes boxes; // outlives the window, whose controller holds it
    MainWindow window;
    APP *app = nullptr; // owned by the window
};
Window *g_window = nullptr;

// Runs the event loop's pending work until nothing is left: the delayed relayout of the
// list, the repaints, whatever those post in turn.
void settle()
{
    for (int round = 0; round < 4; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool console_ends_with(const APP &app, const char *text) { return app.text->toPlainText().endsWith(texts::qs(text)); }

// ---------------------------------------------------------------------------------------
// The actions.

struct Action {
    const char *name;
    bool changesStore;   // the store is put back before every run
    bool needsSelection; // the list is filled and the target row selected first
    // Fills the boxes the action reads.
    std::function<void(APP &, const Workspace &)> prepare;
    std::function<void(APP &)> run;
    // After one untimed run: an empty string, or what went wrong.
    std::function<std::string(APP &, const Workspace &, const FileState &before)> check;
};

LookupResult g_lookup; // what the last lookup benchmark found

const QString kNewUsername = QStringLiteral("bench.new@example.org");
const QString kNewPassword = QStringLiteral("Bench-Pass-1234!");
const QString kNewRemark = QString::fromUtf8("新的记录");
const QString kChangedRemark = QString::fromUtf8("修改后的备注");

// Whether the list shows every record.
bool list_filled(RecordsModel &records, std::size_t count)
{
    return static_cast<std::size_t>(records.rowCount()) == count;
}

std::string found_target(const Workspace &space)
{
    if (!g_lookup.found)
        return "the lookup found nothing";
    const std::string *name = text_member(g_lookup.record, member::username);
    if (!name || *name != space.store.targetName)
        return "the lookup found another record";
    return {};
}

// Whether the store was replaced, and, when it was in the writer's own form before, grew
// or shrank as asked (a rewrite of a store written otherwise changes its length anyway).
std::string rewritten(const Workspace &space, const FileState &before, bool grows, bool shrinks)
{
    const FileState after = file_state(space.path);
    if (after.inode == before.inode)
        return "the store was not rewritten";
    if (!space.store.writerForm)
        return {};
    if (grows && after.size <= before.size)
        return "the store did not grow";
    if (shrinks && after.size >= before.size)
        return "the store did not shrink";
    return {};
}

std::vector<Action> actions()
{
    const auto none = [](APP &, const Workspace &) {};
    const auto searchBoxOnTarget
        = [](APP &app, const Workspace &space) { app.e->setText(QString::fromStdString(space.store.targetName)); };
    return {
        {"insertdata", false, false, none, [](APP &app) { app.insertdata(); },
         [](APP &app, const Workspace &space, const FileState &) -> std::string {
             if (!list_filled(app.records(), space.store.records))
                 return "the list does not hold every record";
             return console_ends_with(app, texts::kListFilled) ? "" : "the list was not filled";
         }},
        {"insert_all", true, false,
         [](APP &app, const Workspace &) {
             app.username->setText(kNewUsername);
             app.password->setText(kNewPassword);
             app.inf->setText(kNewRemark);
         },
         [](APP &app) { app.insert_all(); },
         [](APP &app, const Workspace &space, const FileState &before) -> std::string {
             if (!console_ends_with(app, texts::kInserted))
                 return "the record was not added";
             return rewritten(space, before, true, false);
         }},
        {"search_data", false, false, searchBoxOnTarget, [](APP &app) { g_lookup = app.search_data(); },
         [](APP &, const Workspace &space, const FileState &) { return found_target(space); }},
        {"tree_focus", false, true, none, [](APP &app) { g_lookup = app.tree_focus(); },
         [](APP &, const Workspace &space, const FileState &) { return found_target(space); }},
        {"copy", false, true, none, [](APP &app) { app.copy(); },
         [](APP &app, const Workspace &, const FileState &) -> std::string {
             if (QGuiApplication::clipboard()->text().isEmpty())
                 return "nothing was copied";
             return console_ends_with(app, texts::kPasswordCopied) ? "" : "the password was not copied";
         }},
        {"modify_data", true, false,
         [searchBoxOnTarget](APP &app, const Workspace &space) {
             searchBoxOnTarget(app, space);
             app.inf->setText(kChangedRemark); // the remark only
         },
         [](APP &app) { app.modify_data(); },
         [](APP &app, const Workspace &space, const FileState &before) -> std::string {
             if (!app.text->toPlainText().contains(texts::qs(texts::kStoredIn)))
                 return "the record was not changed";
             return rewritten(space, before, false, false);
         }},
        {"de_data", true, false, searchBoxOnTarget, [](APP &app) { app.de_data(); },
         [](APP &app, const Workspace &space, const FileState &before) -> std::string {
             if (!console_ends_with(app, texts::kDeleted))
                 return "the record was not deleted";
             return rewritten(space, before, false, true);
         }},
    };
}

// Every benchmark starts from the same window: empty boxes, an empty list and console,
// the working directory on this size's store.
void reset_window(APP &app, const Workspace &space, bool withSelection)
{
    if (!QDir::setCurrent(QString::fromStdString(space.folder)))
        throw std::runtime_error("cannot change to " + space.folder);
    for (QLineEdit *box : {app.e, app.username, app.password, app.inf})
        box->clear();
    app.records().clear();
    if (withSelection) {
        app.insertdata(); // as the user must press "所有数据" before selecting a row
        const QModelIndex row = app.records().index(static_cast<int>(space.store.target), 0);
        app.tree->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        app.tree->scrollTo(row);
    }
    app.text->clear();
    g_window->boxes.shown = 0;
    settle();
}

void set_ratio_counters(benchmark::State &state, double actionSeconds, double floorSeconds, double readSeconds)
{
    const double runs = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = benchmark::Counter(floorSeconds * 1e3 / runs);
    state.counters["x_floor"] = benchmark::Counter(floorSeconds > 0 ? actionSeconds / floorSeconds : 0.0);
    state.counters["read_ms"] = benchmark::Counter(readSeconds * 1e3 / runs);
    state.counters["x_read"] = benchmark::Counter(readSeconds > 0 ? actionSeconds / readSeconds : 0.0);
}

// Both floors, one after the other, on the file the action then reads; adds their times.
void run_floors(const Workspace &space, const std::string &needle, double &floorSeconds, double &readSeconds)
{
    const Clock::time_point floorStart = Clock::now();
    floor_rewrite(space.path, space.folder);
    floorSeconds += seconds_since(floorStart);
    const Clock::time_point readStart = Clock::now();
    const bool found = floor_read(space.path, needle);
    readSeconds += seconds_since(readStart);
    if (!found)
        throw std::runtime_error("the read floor did not find the looked-up username in " + space.path);
}

// The store a benchmark runs on: its shape, or its argument as a record count.
std::string store_name(const benchmark::State &state, const std::string &shape)
{
    return shape.empty() ? std::to_string(state.range(0)) : shape;
}

void run_action(benchmark::State &state, const Action &action, const std::string &shape)
{
    try {
        const Workspace &space = workspace(store_name(state, shape));
        APP &app = *g_window->app;
        restore(space);
        reset_window(app, space, action.needsSelection);
        action.prepare(app, space);
        QGuiApplication::clipboard()->clear();
        settle();

        // One untimed run first: it warms up what a first run pays once (styles, fonts,
        // the clipboard) and shows that the action did what it should.
        const FileState before = file_state(space.path);
        action.run(app);
        settle();
        std::string problem = action.check(app, space, before);
        if (problem.empty() && g_window->boxes.shown != 0)
            problem = "a message box was shown: " + g_window->boxes.last.toStdString();
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }

        const std::string needle = written_username(space.store.targetName);
        double actionSeconds = 0, floorSeconds = 0, readSeconds = 0;
        for (auto _ : state) {
            if (action.changesStore)
                restore(space);
            app.text->clear();
            settle();
            run_floors(space, needle, floorSeconds, readSeconds);

            const Clock::time_point start = Clock::now();
            action.run(app);
            settle();
            const double elapsed = seconds_since(start);
            state.SetIterationTime(elapsed);
            actionSeconds += elapsed;
        }
        if (action.changesStore)
            restore(space);
        set_ratio_counters(state, actionSeconds, floorSeconds, readSeconds);
        state.counters["store_bytes"] = benchmark::Counter(static_cast<double>(space.store.bytes));
    } catch (const std::exception &failure) {
        state.SkipWithError(failure.what());
    }
}

void run_floor(benchmark::State &state, const std::string &shape)
{
    try {
        const Workspace &space = workspace(store_name(state, shape));
        restore(space);
        const std::string needle = written_username(space.store.targetName);
        double floorSeconds = 0, readSeconds = 0;
        run_floors(space, needle, floorSeconds, readSeconds); // untimed, as the actions' first run
        floorSeconds = readSeconds = 0;
        for (auto _ : state) {
            const double before = floorSeconds;
            run_floors(space, needle, floorSeconds, readSeconds);
            state.SetIterationTime(floorSeconds - before);
        }
        set_ratio_counters(state, floorSeconds, floorSeconds, readSeconds);
        state.counters["store_bytes"] = benchmark::Counter(static_cast<double>(space.store.bytes));
    } catch (const std::exception &failure) {
        state.SkipWithError(failure.what());
    }
}

void store_sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// "floor/1000/manual_time" and so on for the realistic records, "floor/empty/manual_time"
// for a shape.
void register_benchmarks()
{
    static const std::vector<Action> all = actions();
    benchmark::RegisterBenchmark("floor", [](benchmark::State &state) { run_floor(state, {}); })->Apply(store_sizes);
    for (const Action &action : all)
        benchmark::RegisterBenchmark(action.name, [&action](benchmark::State &state) {
            run_action(state, action, {});
        })->Apply(store_sizes);
    for (const std::string_view view : bench::kShapes) {
        const std::string shape(view);
        benchmark::RegisterBenchmark(("floor/" + shape).c_str(),
                                     [shape](benchmark::State &state) { run_floor(state, shape); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        for (const Action &action : all)
            benchmark::RegisterBenchmark(
                (std::string(action.name) + "/" + shape).c_str(),
                [&action, shape](benchmark::State &state) { run_action(state, action, shape); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
}

// Takes "--stores=DIR" and "--work=DIR" out of the arguments.
void take_options(int &argc, char **argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with("--stores="))
            g_options.stores = std::string(argument.substr(9));
        else if (argument.starts_with("--work="))
            g_options.work = std::string(argument.substr(7));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
}

std::string absolute(const std::string &path)
{
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen"); // before the application object is made
    take_options(argc, argv);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir temporary;
    if (g_options.stores.empty() || g_options.work.empty()) {
        if (!temporary.isValid()) {
            std::fprintf(stderr, "bench_actions: cannot create a temporary folder\n");
            return 1;
        }
        if (g_options.stores.empty())
            g_options.stores = temporary.path().toStdString();
        if (g_options.work.empty())
            g_options.work = temporary.path().toStdString();
    }
    g_options.stores = absolute(g_options.stores);
    g_options.work = absolute(g_options.work);

    {
        Window window;
        g_window = &window;
        const QString picture = QStringLiteral(QUILLOCK_ASSETS_DIR "/window.gif");
        if (QFileInfo::exists(picture))
            window.window.setBackgroundPicture(get_image(picture, MainWindow::kWidth, MainWindow::kHeight));
        window.app = new APP(&window.window, window.boxes, system_file_system());
        window.window.show();
        window.app->greet();
        settle();

        register_benchmarks();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_window = nullptr;
    }

    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak_rss_kib %ld\n", usage.ru_maxrss);
    return 0;
}
