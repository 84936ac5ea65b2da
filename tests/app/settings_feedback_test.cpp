// What the settings edits tell the user, in the real main window: every
// edit names its allowed range in its tooltip, and a refused text only puts
// the value back (no message); the check boxes whose caption recurs
// name their row; the panel buttons and the disabled animation items have
// tooltips; after "Go" the keyboard focus is not left in a settings edit,
// so no wheel turn over a panel changes a setting.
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

// Each edit, a text outside its allowed values, and how the window names
// the edit and its range (the limits and units of the settings pages).
struct RefusalCase {
  int tab;
  const char* edit;
  const char* typed;
  const char* name;
  const char* range;
};

const RefusalCase kRefusals[] = {
    {0, "ed_ivresistlimit", "500", "Current reject range", "1 to 100 pA"},
    {0, "ed_resistmidpoint", "-5", "Resistance midpoint", "-500 to -10 pA"},
    {0, "ed_vsagmidpoint", "-600", "Vsag/ADP midpoint", "-500 to -10 pA"},
    {0, "ed_spnumlimit", "201", "I-O spike number fit limit", "2 to 200"},
    {0, "ed_cumspikelimit", "5", "Spike counting limit", "10 to 1000 pA"},
    {0, "ed_spkthslope", "abc", "Spike slope th.", "1 to 100 mV/ms"},
    {1, "ed_mepscestimnoise", "0.05", "Estimated noise level", "0.1 to 1000 pA"},
    {1, "ed_maxmepscrisetime", "101", "Max. mEPSC rise time", "0.1 to 100 ms"},
    {1, "ed_maxmepscdecaytime", "301", "Max. mEPSC decay", "0.1 to 300 ms"},
    {1, "ed_mepscsmooth", "12", "Smoothing parameter", "0 to 9"},
    {1, "ed_filterfreq", "4001", "Filter frequency", "0.5 to 4000 Hz"},
    {1, "ed_ieihistmax", "11", "IEI hist. max", "0.1 to 10 s"},
    {1, "ed_ieihistbin", "0.4", "IEI hist. bin", "0.5 to 100 ms"},
    {1, "ed_amphistmax", "5", "Amp. hist. max", "10 to 2000 pA"},
    {1, "ed_amphistbin", "101", "Amp. hist. bin", "0.01 to 100 pA"},
    {1, "ed_ampthmin", "0.5", "Amp. thresh. min", "1 to 1000 pA"},
    {1, "ed_ampthmax", "1001", "Amp. thresh. max", "1 to 1000 pA"},
    {2, "ed_sptsdfw", "0.001", "SDF kernel width", "0.01 to 100 s"},
    {2, "ed_sptsdfdt", "0.5", "SDF sampling res.", "1 to 1000 ms"},
    {2, "ed_sptmaxintraburst", "101", "Max. intraburst ISI", "0.001 to 100 s"},
    {2, "ed_sptmininterburst", "2000", "Min. interburst ISI", "0.01 to 1000 s"},
    {2, "ed_sptmininbspnum", "30", "Min. intrab. spike number", "2 to 20"},
    {2, "ed_sptsymbolsize", "10", "Symbol word length", "2 to 9 bit"},
    {2, "ed_sptmaxisihist", "200", "ISI hist. max", "0.01 to 100 s"},
    {2, "ed_sptbinisihist", "0.05", "ISI hist. bin", "0.1 to 1000 ms"},
    {4, "ed_measdfw", "101", "SDF kernel width", "0.01 to 100 s"},
    {4, "ed_measdfdt", "1001", "SDF sampling res.", "1 to 1000 ms"},
    {4, "ed_meamaxintraburst", "0", "Max. intraburst ISI", "0.001 to 100 s"},
    {4, "ed_meaevth", "600", "Min. spike amplitude", "-500 to 500 uV"},
};

TEST_F(SettingsFeedbackTest, EveryEditNamesItsRangeAndARefusedTextOnlyPutsTheValueBack) {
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
    const QString tip = e->toolTip();
    EXPECT_TRUE(tip.startsWith(QString(c.name) + ": ")) << c.edit << ": " << tip.toStdString();
    EXPECT_TRUE(tip.contains(c.range)) << c.edit << ": " << tip.toStdString();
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

TEST_F(SettingsFeedbackTest, RecurringCaptionsNameTheirRowAndTheButtonsAndDisabledItemsHaveTips) {
  auto tipOf = [&](const char* name) {
    QWidget* c = w_->findChild<QWidget*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c ? c->toolTip() : QString();
  };
  // The two "Double linear fit" boxes of the I-V page.
  EXPECT_TRUE(tipOf("cb_fitresistdouble").contains("Resistance midpoint"));
  EXPECT_TRUE(tipOf("cb_fitvsagdouble").contains("Vsag/ADP midpoint"));
  // "Enable", "Parzen" and "Parzen" of the mEPSC page.
  EXPECT_TRUE(tipOf("cb_ampth").contains("Amp. thresh. min/max"));
  EXPECT_TRUE(tipOf("cb_ieihistparzen").contains("IEI hist. max/bin"));
  EXPECT_TRUE(tipOf("cb_amphistparzen").contains("Amp. hist. max/bin"));
  EXPECT_TRUE(tipOf("cb_isihistparzen").contains("ISI hist. max/bin"));
  for (const char* button :
       {"but_zoomfunc", "but_fullfunc", "but_spikefunc", "but_pbox1func", "but_pbox2func",
        "but_pbox3func", "but_pbox4func", "but_fullinc", "but_fulldec", "but_fullfull"})
    EXPECT_FALSE(tipOf(button).isEmpty()) << button;
  EXPECT_NE(tipOf("but_fullinc"), tipOf("but_fulldec"));
  // The pointer resting on an edit shows its tooltip.
  QLineEdit* limit = w_->settingsTab->Edit("ed_ivresistlimit");
  ASSERT_NE(limit, nullptr);
  const QPoint at(limit->width() / 2, limit->height() / 2);
  QHelpEvent help(QEvent::ToolTip, at, limit->mapToGlobal(at));
  QApplication::sendEvent(limit, &help);
  QWidget* shown = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->inherits("QTipLabel") && top->isVisible()) shown = top;
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->grab().save(QString(OVN_TEST_OUT) + "/settings_edit_tooltip.png"));
  QToolTip::hideText();
  // No animation program beside the test program: the animation items are
  // disabled and say why, and their menus show it.
  ASSERT_EQ(shell.AnimHelperReady, 0);
  int items = 0;
  for (const char* name : {"m_animivtrace", "m_animmepsctrace", "m_ivanimatespikes",
                           "m_animmepscplot", "m_animsptplot"})
    for (QAction* a : w_->findChildren<QAction*>(name)) {
      ++items;
      EXPECT_FALSE(a->isEnabled()) << name;
      EXPECT_TRUE(a->toolTip().contains("animation program ovngif")) << name;
      for (QObject* o : a->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o)) {
          EXPECT_TRUE(menu->toolTipsVisible()) << name;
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
