// What the settings edits tell the user, in the real main window: a
// refused text only puts the value back (no message, no hint); no edit,
// check box, panel button or disabled animation item shows a hint; after
// "Go" the keyboard focus is not left in a settings edit, so no wheel turn
// over a panel changes a setting.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <map>
#include <string>

#include "app/main_window.h"
#include "app/settings_tab.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "shell/shell_state.h"

namespace ovn {
namespace {

class SettingsFeedbackTest : public apptest::ActiveWindowTest {
 protected:
  QLineEdit* Edit(const std::string& name) { return w_->settingsTab->Edit(name); }
  // Clicks into the edit (which selects its text), types and presses Enter.
  static void Type(QLineEdit* e, const QString& text) {
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  }
  std::map<std::string, QString> EditTexts() {
    std::map<std::string, QString> texts;
    for (QLineEdit* e : w_->findChildren<QLineEdit*>())
      if (Edit(e->objectName().toStdString()) == e)
        texts[e->objectName().toStdString()] = e->text();
    return texts;
  }
};

// Each edit and a text outside its allowed values (the limits of the
// settings pages).
struct RefusalCase {
  int tab;
  const char* edit;
  const char* typed;
};

const RefusalCase kRefusals[] = {
    {0, "ed_ivresistlimit", "500"},     {0, "ed_resistmidpoint", "-5"},
    {0, "ed_vsagmidpoint", "-600"},     {0, "ed_spnumlimit", "201"},
    {0, "ed_cumspikelimit", "5"},       {0, "ed_spkthslope", "abc"},
    {1, "ed_mepscestimnoise", "0.05"},  {1, "ed_maxmepscrisetime", "101"},
    {1, "ed_maxmepscdecaytime", "301"}, {1, "ed_mepscsmooth", "12"},
    {1, "ed_filterfreq", "4001"},       {1, "ed_ieihistmax", "11"},
    {1, "ed_ieihistbin", "0.4"},        {1, "ed_amphistmax", "5"},
    {1, "ed_amphistbin", "101"},        {1, "ed_ampthmin", "0.5"},
    {1, "ed_ampthmax", "1001"},         {2, "ed_sptsdfw", "0.001"},
    {2, "ed_sptsdfdt", "0.5"},          {2, "ed_sptmaxintraburst", "101"},
    {2, "ed_sptmininterburst", "2000"}, {2, "ed_sptmininbspnum", "30"},
    {2, "ed_sptsymbolsize", "10"},      {2, "ed_sptmaxisihist", "200"},
    {2, "ed_sptbinisihist", "0.05"},    {4, "ed_measdfw", "101"},
    {4, "ed_measdfdt", "1001"},         {4, "ed_meamaxintraburst", "0"},
    {4, "ed_meaevth", "600"},
};

TEST_F(SettingsFeedbackTest, ARefusedTextOnlyPutsTheValueBack) {
  int tab = -1, refused = 0;
  for (const RefusalCase& c : kRefusals) {
    if (c.tab != tab) {
      tab = c.tab;
      ClickTab(*w_, tab);
      // The interburst interval is committed only with the "Min/Max ISI" bursts.
      if (tab == 2) {
        QComboBox* alg = w_->settingsTab->Combo("combo_sptburstalg");
        ASSERT_NE(alg, nullptr);
        alg->setFocus(Qt::TabFocusReason);
        QTest::keyClick(alg, Qt::Key_Down);
        ASSERT_EQ(cfg.BAlgorithm, 2);
      }
    }
    QLineEdit* e = Edit(c.edit);
    ASSERT_NE(e, nullptr) << c.edit;
    EXPECT_EQ(e->toolTip(), "") << c.edit;
    const QString before = e->text();
    const QString evaluation = w_->memo_evaluation->toPlainText();
    Type(e, c.typed);
    EXPECT_EQ(e->text(), before) << c.edit;
    EXPECT_EQ(w_->memo_evaluation->toPlainText(), evaluation) << c.edit;
    if (tab == 4 && std::string(c.edit) == "ed_meaevth") {
      ASSERT_TRUE(w_->grab().save(QString(OVN_TEST_OUT) + "/settings_refused_mea.png"));
    }
    ++refused;
  }
  EXPECT_EQ(refused, static_cast<int>(std::size(kRefusals)));
  // An accepted text adds no line either.
  ClickTab(*w_, 0);
  const QString text = w_->memo_evaluation->toPlainText();
  Type(Edit("ed_ivresistlimit"), "20");
  EXPECT_EQ(Edit("ed_ivresistlimit")->text(), "20.0");
  EXPECT_EQ(w_->memo_evaluation->toPlainText(), text);
}

TEST_F(SettingsFeedbackTest, NoSettingsControlPanelButtonOrAnimationItemShowsAHint) {
  auto tipOf = [&](const char* name) {
    QWidget* c = w_->findChild<QWidget*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c ? c->toolTip() : QString();
  };
  for (const char* name :
       {"cb_fitresistdouble", "cb_fitvsagdouble", "cb_ampth", "cb_ieihistparzen",
        "cb_amphistparzen", "cb_isihistparzen", "but_zoomfunc", "but_fullfunc", "but_spikefunc",
        "but_pbox1func", "but_pbox2func", "but_pbox3func", "but_pbox4func", "but_fullinc",
        "but_fulldec", "but_fullfull", "but_mepscfiltergo", "combo_saveres"})
    EXPECT_EQ(tipOf(name), "") << name;
  // The pointer resting on an edit shows nothing.
  QLineEdit* limit = w_->settingsTab->Edit("ed_ivresistlimit");
  ASSERT_NE(limit, nullptr);
  const QPoint at(limit->width() / 2, limit->height() / 2);
  QHelpEvent help(QEvent::ToolTip, at, limit->mapToGlobal(at));
  QApplication::sendEvent(limit, &help);
  QApplication::processEvents();
  EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
  // No animation program beside the test program: the animation items are
  // disabled, and neither they nor their menus show a hint.
  ASSERT_EQ(shell.AnimHelperReady, 0);
  int items = 0;
  for (const char* name : {"m_animivtrace", "m_animmepsctrace", "m_ivanimatespikes",
                           "m_animmepscplot", "m_animsptplot"})
    for (QAction* a : w_->findChildren<QAction*>(name)) {
      ++items;
      EXPECT_FALSE(a->isEnabled()) << name;
      for (QObject* o : a->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o)) {
          EXPECT_FALSE(menu->toolTipsVisible()) << name;
        }
    }
  EXPECT_GE(items, 5);
}

// After "Go" the focus stays on the button, and a wheel turn over any panel,
// plot box or the window changes no settings edit.
TEST_F(SettingsFeedbackTest, AfterGoNoWheelTurnOverAPanelChangesASetting) {
  OpenInTab(*w_, 1, kMepscFile);
  WaitForWorkers();
  auto* go = w_->findChild<QPushButton*>("but_mepscfiltergo");
  ASSERT_NE(go, nullptr);
  QTest::mouseClick(go, Qt::LeftButton);
  WaitForWorkers();
  QApplication::processEvents();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus, go) << focus->objectName().toStdString();
  const auto before = EditTexts();
  ASSERT_GE(before.size(), 29u);
  for (QWidget* over :
       {static_cast<QWidget*>(w_->pan_zoom->box()), static_cast<QWidget*>(w_->pan_full->box()),
        static_cast<QWidget*>(w_->pan_spike->box()), static_cast<QWidget*>(w_->pan_pbox[1]->box()),
        static_cast<QWidget*>(w_->pan_pbox[2]->box()),
        static_cast<QWidget*>(w_->pan_pbox[3]->box()),
        static_cast<QWidget*>(w_->pan_pbox[4]->box()), static_cast<QWidget*>(w_.get()),
        static_cast<QWidget*>(go)}) {
    Turn(over, 120);
    Turn(over, -120);
    Turn(over, -120);
    WaitForWorkers();
    EXPECT_EQ(EditTexts(), before) << over->objectName().toStdString();
  }
  ASSERT_TRUE(w_->grab().save(QString(OVN_TEST_OUT) + "/settings_after_go.png"));
}

}  // namespace
}  // namespace ovn
