/*
 * Checks that worker completions reach the GUI thread through QtDispatcher. Three TCalcThread
 * workers run the no-op Fill. Each completion lambda decrements workers.RunningWorkers and records
 * whether it ran on the app's thread, and WaitForWorkers must leave the count at 0.
 */
#include "platform/qt_dispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include "foundation/threads.h"

namespace ovn {
namespace {

void Fill(int32_t mut, int32_t ev0, int32_t ev1) {}

TEST(QtDispatcherTest, WorkerCompletionRunsOnTheGuiThreadWhilePumping) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QObject context;
  QtDispatcher dispatcher(&context);
  SetGuiDispatcher(&dispatcher);
  workers.RunningWorkers = 3;
  bool onGuiThread = true;
  for (int k = 0; k < 3; ++k)
    TCalcThread::Create(k, 0, 0, Fill, [&](TCalcThread*) {
      onGuiThread = onGuiThread && QThread::currentThread() == app.thread();
      --workers.RunningWorkers;
    });
  WaitForWorkers();
  EXPECT_EQ(workers.RunningWorkers, 0);
  EXPECT_TRUE(onGuiThread);
  // dispatcher is a local, so clearing the global pointer keeps later code from using it after
  // this scope ends.
  SetGuiDispatcher(nullptr);
}

}  // namespace
}  // namespace ovn
