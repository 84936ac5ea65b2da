// What every test of the real main window shares: one QApplication for the
// test program (offscreen unless a platform is set), a program data folder of
// its own for each test, fresh shared state, and prompts that the test
// answers instead of a person.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/mea/mea_detect.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "drawing/canvas.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "panels/panel_state.h"
#include "shell/shell_state.h"

namespace ovn::apptest {

// The open dialog "chooses" `next` (nothing when empty); warnings are
// recorded, and so are questions when `questionsAreWarnings`; every
// question is answered OK.
class ScriptedPrompts : public WindowPrompts {
 public:
  std::optional<std::string> ChooseFile(QWidget*, const std::string&, const std::string& filter,
                                        int) override {
    filters.push_back(filter);
    if (throwOnChoose) throw std::runtime_error("the chooser broke");
    return next;
  }
  void Warn(QWidget*, const std::string& text) override { warnings.push_back(text); }
  void Inform(QWidget*, const std::string& text) override { informations.push_back(text); }
  bool AskOkCancel(QWidget*, const std::string& text) override {
    if (questionsAreWarnings) warnings.push_back(text);
    return true;
  }
  std::optional<std::string> next;
  bool throwOnChoose = false;
  bool questionsAreWarnings = false;
  std::vector<std::string> warnings, informations, filters;
};

inline void EnsureApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends
  }
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  // Each test gets the program data folder build/test-out/app-data-home-<test>
  // (removed first), the start values of the shared tables and settings and
  // a fresh shell, panel and MEA state; the current directory comes back at
  // the end.
  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dataHome_ =
        std::filesystem::path(OVN_TEST_OUT) / (std::string("app-data-home-") + info->name());
    std::filesystem::remove_all(dataHome_);
    setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
    InitShared();
    shell = ShellState{};
    panels = PanelsState{};
    ResetMEAStore();
  }
  void TearDown() override { std::filesystem::current_path(cwd_); }

  // The main window, shown at its start size.
  static std::unique_ptr<Tmainform> StartWindow(WindowPrompts& prompts) {
    auto w = std::make_unique<Tmainform>(&prompts);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->SetClientSize(Tmainform::kClientWidth, Tmainform::kClientHeight);
    return w;
  }
  // Clicks the settings tab `tab` of `w` and opens `file` through the Open
  // button (the test's scripted prompts answer it); the recording must load.
  template <class Prompts>
  static void OpenInTab(Tmainform& w, Prompts& prompts, int tab, const std::string& file) {
    QTabBar* bar = w.tab_settings->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    prompts.next = file;
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    EXPECT_TRUE(prompts.warnings.empty()) << prompts.warnings.front();
    EXPECT_EQ(rec.DataLoaded, 1);
    QApplication::processEvents();
  }
  // The pixel under (x, y), and whether it is within `tolerance` of a colour.
  static QColor At(const QImage& img, float x, float y) {
    return img.pixelColor(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }
  static bool Near(const QColor& c, Argb argb, int tolerance) {
    const QColor e = QColor::fromRgba(argb);
    return std::abs(c.red() - e.red()) <= tolerance &&
           std::abs(c.green() - e.green()) <= tolerance &&
           std::abs(c.blue() - e.blue()) <= tolerance;
  }

  std::filesystem::path cwd_, dataHome_;
};

// An independent reference for what a window shows: the command-line probe
// run as a program of its own with `arguments` (file names quoted by the
// caller), its JSON read on standard input by `script` under the system's
// Python; what the script prints.
inline std::string ProbeThroughPython(const std::string& arguments, const std::string& script) {
  std::string quoted;
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string command = "'" + std::string(OVN_BINARY_DIR) + "/tools/ovn-probe' " + arguments +
                              " | /usr/bin/python3 -c '" + quoted + "'";
  std::string got;
  FILE* out = popen(command.c_str(), "r");
  EXPECT_NE(out, nullptr) << command;
  if (!out) return got;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) got.append(buffer, n);
  EXPECT_EQ(pclose(out), 0) << command;
  return got;
}

}  // namespace ovn::apptest
