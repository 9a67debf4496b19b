// at_file_event: a native Linux helper of the Windows tests, started by them under Wine. It watches
// folders with inotify and, at the Nth event of a kind on a name that matches a pattern, kills the
// program under test with SIGKILL (as a crash or the task manager would) or creates a signal file.
// The kill lands within microseconds of the event, so a test can stop the real program right after
// a file it writes was created, closed or renamed, and look at what the next run finds.
//
//   at_file_event --watch DIR [--watch DIR ...] --event create|open|close_write|moved_from|
//                 moved_to|delete --name PATTERN [--count N] (--kill MARKER | --signal FILE)
//                 --ready FILE --report FILE [--timeout-ms T]
//
// PATTERN is a shell pattern matched against the entry's name, ignoring letter case. MARKER picks
// the processes to kill: every process whose command line holds it (Wine shows a program's Windows
// command line there), found before the watch starts. The helper creates the ready file once it
// watches, and writes one line to the report file when it ends: "killed <event> <name>",
// "signalled <event> <name>", "ended: the program ended before the event" or "timed out". It exits
// 0 when the event came.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options {
  std::vector<std::string> folders;
  std::string event, pattern, marker, signal, ready, report;
  int count = 1;
  long timeoutMs = 120000;
};

struct EventKind {
  const char* name;
  uint32_t mask;
};
constexpr EventKind kEventKinds[] = {
    {"create", IN_CREATE},         {"open", IN_OPEN},         {"close_write", IN_CLOSE_WRITE},
    {"moved_from", IN_MOVED_FROM}, {"moved_to", IN_MOVED_TO}, {"delete", IN_DELETE},
};

uint32_t MaskOf(const std::string& event) {
  for (const EventKind& kind : kEventKinds) {
    if (event == kind.name) return kind.mask;
  }
  return 0;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text << "\n";
}

std::string CommandLineOf(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return text;
}

// The processes other than this one whose command line holds marker.
std::vector<pid_t> ProcessesWith(const std::string& marker) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = pid_t(std::stol(name));
    if (pid == getpid() || pid == getppid()) continue;
    if (CommandLineOf(name).find(marker) != std::string::npos) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

bool AnyAlive(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) {
    if (kill(pid, 0) == 0) return true;
  }
  return false;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--watch") {
      options.folders.push_back(value);
    } else if (key == "--event") {
      options.event = value;
    } else if (key == "--name") {
      options.pattern = value;
    } else if (key == "--count") {
      options.count = std::stoi(value);
    } else if (key == "--kill") {
      options.marker = value;
    } else if (key == "--signal") {
      options.signal = value;
    } else if (key == "--ready") {
      options.ready = value;
    } else if (key == "--report") {
      options.report = value;
    } else if (key == "--timeout-ms") {
      options.timeoutMs = std::stol(value);
    } else {
      return false;
    }
  }
  return !options.folders.empty() && MaskOf(options.event) != 0 && !options.pattern.empty() &&
         options.marker.empty() != options.signal.empty() && !options.ready.empty() &&
         !options.report.empty() && options.count > 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A test runner waits for every process that holds its output pipe: this one must not hold it
  // while it waits for an event that may never come.
  if (const int null = open("/dev/null", O_RDWR); null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) close(null);
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    return 2;  // the arguments are described at the top of this file
  }
  const auto start = std::chrono::steady_clock::now();
  const auto elapsedMs = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };

  // The program is started suspended, so it is there before the watch begins and has done nothing.
  std::vector<pid_t> targets;
  if (!options.marker.empty()) {
    while ((targets = ProcessesWith(options.marker)).empty()) {
      if (elapsedMs() > options.timeoutMs) {
        WriteText(options.report, "timed out: no process with " + options.marker);
        return 1;
      }
      usleep(5000);
    }
  }

  const int watcher = inotify_init1(IN_CLOEXEC);
  const uint32_t mask = MaskOf(options.event);
  for (const std::string& folder : options.folders) {
    if (inotify_add_watch(watcher, folder.c_str(), mask) < 0) {
      WriteText(options.report, "failed: cannot watch " + folder + ": " + std::strerror(errno));
      return 1;
    }
  }
  WriteText(options.ready, "ready");

  int seen = 0;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    pollfd wait{watcher, POLLIN, 0};
    if (poll(&wait, 1, 20) == 0) {
      if (!targets.empty() && !AnyAlive(targets)) {
        WriteText(options.report, "ended: the program ended before the event");
        return 1;
      }
      if (elapsedMs() > options.timeoutMs) {
        WriteText(options.report, "timed out");
        return 1;
      }
      continue;
    }
    const ssize_t got = read(watcher, buffer, sizeof buffer);
    for (ssize_t at = 0; got > 0 && at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      if (event->len == 0 || !(event->mask & mask)) continue;
      if (fnmatch(options.pattern.c_str(), event->name, FNM_CASEFOLD) != 0) continue;
      if (++seen < options.count) continue;
      if (!targets.empty()) {
        for (pid_t pid : targets) kill(pid, SIGKILL);
        WriteText(options.report, "killed " + options.event + " " + event->name);
      } else {
        WriteText(options.signal, "here");
        WriteText(options.report, "signalled " + options.event + " " + event->name);
      }
      return 0;
    }
  }
}
