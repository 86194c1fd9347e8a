#include "app/signal_watcher.h"

#include <pthread.h>

#include <system_error>

namespace halvorn {

SignalWatcher::SignalWatcher(StopSource& stop) : stop_(stop) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGHUP);
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &signals_, &previous) != 0) return;
  try {
    thread_ = std::thread([this] { Watch(); });
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
}

SignalWatcher::~SignalWatcher() {
  if (!thread_.joinable()) return;
  // Wake the watcher with one of its own signals, sent to it alone; it sees
  // ending_ and returns without requesting a stop.
  ending_.store(true);
  pthread_kill(thread_.native_handle(), SIGHUP);
  thread_.join();
}

void SignalWatcher::Watch() {
  while (true) {
    int signalNumber = 0;
    if (sigwait(&signals_, &signalNumber) != 0) continue;
    if (ending_.load()) return;
    stop_.Request(signalNumber);
  }
}

}  // namespace halvorn
