// Base of the platform tests that need a QGuiApplication (fonts, text). Each
// suite creates one when none exists and deletes it again at its end, so
// tests that make their own application object can run in the same process.
// CTest runs them with QT_QPA_PLATFORM=offscreen; a direct run gets the same.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace ovn {

class QtGuiTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

 private:
  static inline QGuiApplication* app_ = nullptr;
};

}  // namespace ovn
