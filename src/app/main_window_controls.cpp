// The children of the main window, as the form lays them out: the panels,
// the settings tab, the cell-type panel, the control panel and the menus.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "app/form_widgets.h"
#include "app/main_window.h"
#include "app/spike_menus.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "shell/labels.h"
#include "shell/tasks.h"

namespace ovn {

namespace {

// A boxed frame that fills its own background, so a colour put in its palette shows as a filled
// square. It gets no geometry here; PlaceCellTypeChildren places each swatch right of its combo.
QFrame* Swatch(QWidget* parent, const char* name) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFrameShape(QFrame::Box);
  f->setAutoFillBackground(true);
  return f;
}

}  // namespace

// Builds seven panel frames under client_: the zoom, full-trace and spike panels and pbox 1..4.
// The last constructor argument is the free strip under the paint box: 0 for zoom and spike, 20
// for the full panel's row of scroll bar and -, +, Full buttons, 16 for each pbox.
void Tmainform::BuildPanels() {
  pan_zoom = new PanelFrame("pan_zoom", "pbox_zoom", "but_zoomfunc", kZoomPanel, 0, client_);
  but_eventback = Button(pan_zoom, "but_eventback", "<", {}, "Previous event / Ctr-Scroll");
  but_eventfwd = Button(pan_zoom, "but_eventfwd", ">", {}, "Next event / Ctr-Scroll");
  // Both step buttons start hidden; ShowManualMode shows them only in manual mode and only for a
  // task that steps events.
  but_eventback->hide();
  but_eventfwd->hide();
  pan_full = new PanelFrame("pan_full", "pbox_full", "but_fullfunc", kFullPanel, 20, client_);
  scroll_full = new QScrollBar(Qt::Horizontal, pan_full);
  scroll_full->setObjectName("scroll_full");
  but_fulldec = Button(pan_full, "but_fulldec", "-", {});
  but_fullinc = Button(pan_full, "but_fullinc", "+", {});
  but_fullfull = Button(pan_full, "but_fullfull", "Full", {});
  // A child of the full panel's paint box, so its geometry is in box coordinates. Mouse events
  // pass through it, so a drag over the rectangle still reaches the box's mouse callback. It
  // starts hidden.
  zoomrect = new QFrame(pan_full->box());
  zoomrect->setObjectName("zoomrect");
  zoomrect->setStyleSheet("background: rgba(240, 230, 140, 153); border: 1px dashed grey;");
  zoomrect->setAttribute(Qt::WA_TransparentForMouseEvents);
  zoomrect->hide();
  pan_spike = new PanelFrame("pan_spike", "pbox_spike", "but_spikefunc", kSpikePanel, 0, client_);
  // Row 0 is empty so that row k names the frame of panel k, stored in pan_pbox[k] for k = 1..4.
  const char* names[5][3] = {{},
                             {"pan_pbox1", "pbox_1", "but_pbox1func"},
                             {"pan_pbox2", "pbox_2", "but_pbox2func"},
                             {"pan_pbox3", "pbox_3", "but_pbox3func"},
                             {"pan_pbox4", "pbox_4", "but_pbox4func"}};
  for (int k = 1; k <= 4; ++k)
    pan_pbox[k] = new PanelFrame(names[k][0], names[k][1], names[k][2], k, 16, client_);
  // Every box gets the same render callback, so a paint that finds that panel's bitmap missing or
  // of the wrong size renders it for the box's current size.
  for (int p : {1, 2, 3, 4, kFullPanel, kZoomPanel, kSpikePanel})
    panelFrame(p)->box()->render = [this](int panel) { RenderPanel(panel); };
  popup_ivspike = new QMenu(this);
  popup_ivspike->setObjectName("popup_ivspike");
  BuildSpikeMenus(*this);
  popup_mepscspike = new QMenu(this);
  popup_mepscspike->setObjectName("popup_mepscspike");
  // The mEPSC and MEA spike-panel options: the check marks are the settings
  // Show20Evs and AverageEvs, which the spike panel reads at every paint.
  struct SpikeOption {
    const char* name;
    const char* caption;
    // Points straight at the settings field, so the menu and the spike panel's paint share one
    // value.
    uint8_t* flag;
  };
  for (const SpikeOption& o :
       {SpikeOption{"m_show20traces", "Show up to 20 traces", &cfg.Show20Evs},
        SpikeOption{"m_averageepsc", "Average EPSC waveform", &cfg.AverageEvs}}) {
    QAction* a = MenuItem(popup_mepscspike, o.name, o.caption, true);
    a->setChecked(*o.flag);
    // Copied out of o because o lives in a temporary initializer list that ends with the loop,
    // while both lambdas outlive it and need only the field's address.
    uint8_t* flag = o.flag;
    // triggered carries the new check state; it is written to the setting and the spike panel
    // repaints so the change shows at once.
    connect(a, &QAction::triggered, this, [this, flag](bool on) {
      Guarded([this, flag, on] {
        *flag = on;
        RepaintPanel(kSpikePanel);
      });
    });
    // The settings file may have changed the option since.
    connect(popup_mepscspike, &QMenu::aboutToShow, a, [a, flag] { a->setChecked(*flag); });
  }
  popup_zoommepsc = new QMenu(this);
  popup_zoommepsc->setObjectName("popup_zoommepsc");
  // A submenu holding, as built here, one item, ROI1.
  m_mepscroi = popup_zoommepsc->addMenu("Define range of interest");
  m_mepscroi->setObjectName("m_mepscroi");
  MenuItem(m_mepscroi, "m_mepscroicontrol", "ROI1");
  // The spike box asks for its own context menu; the lambda pops up whichever menu spikePopup_
  // holds at that moment, or nothing while it is null. mapToGlobal turns the box-local click point
  // into screen coordinates.
  pan_spike->box()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(pan_spike->box(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (spikePopup_) spikePopup_->popup(pan_spike->box()->mapToGlobal(p));
  });
}

// One page per task 1..kTaskCount, with tabs along the bottom. Tab index task - 1 is what
// SelectTask and SelectTaskPage switch to. pages[0] is empty so pages[task] lines up, which holds
// only for kTaskCount up to 5.
void Tmainform::BuildSettingsTab() {
  tab_settings = new QTabWidget(client_);
  tab_settings->setObjectName("tab_settings");
  tab_settings->setTabPosition(QTabWidget::South);
  const char* pages[] = {"", "page_iv", "page_mepsc", "page_spt", "page_vc", "page_mea"};
  for (int task = 1; task <= kTaskCount; ++task) {
    const TaskLook look = LookOfTask(task);
    auto* page = new QWidget;
    page->setObjectName(pages[task]);
    settingsLabels[task] =
        Label(page, look.settingsLabel,
              (std::string(look.tabCaption) + " analysis settings").c_str(), {6, 4, 300, 18});
    QFont f = settingsLabels[task]->font();
    f.setBold(true);
    settingsLabels[task]->setFont(f);
    tab_settings->addTab(page, look.tabCaption);
    // Only task 5's page gets the MEA well and electrode combos, side by side under the heading.
    if (task == 5) {
      combo_meawell = new QComboBox(page);
      combo_meawell->setObjectName("combo_meawell");
      combo_meawell->setGeometry(6, 28, 120, 22);
      combo_meael = new QComboBox(page);
      combo_meael->setObjectName("combo_meael");
      combo_meael->setGeometry(132, 28, 120, 22);
    }
  }
}

// Creates the cell-type controls; only the heading gets a fixed rectangle here.
// PlaceCellTypeChildren positions the rest for the panel's size.
void Tmainform::BuildCellTypePanel() {
  pan_celltype = new QFrame(client_);
  pan_celltype->setObjectName("pan_celltype");
  pan_celltype->setFrameShape(QFrame::StyledPanel);
  lab_celltypesettings = Label(pan_celltype, "lab_celltypesettings",
                               "Cell type and treatment information", {6, 4, 340, 18});
  QFont f = lab_celltypesettings->font();
  f.setBold(true);
  lab_celltypesettings->setFont(f);
  combo_brainarea = new QComboBox(pan_celltype);
  combo_brainarea->setObjectName("combo_brainarea");
  combo_celltype = new QComboBox(pan_celltype);
  combo_celltype->setObjectName("combo_celltype");
  combo_treatment = new QComboBox(pan_celltype);
  combo_treatment->setObjectName("combo_treatment");
  rect_brainarea = Swatch(pan_celltype, "rect_brainarea");
  rect_celltype = Swatch(pan_celltype, "rect_celltype");
  rect_treatment = Swatch(pan_celltype, "rect_treatment");
  lab_evaluation = Label(pan_celltype, "lab_evaluation", "Evaluation", {});
  memo_evaluation = new QPlainTextEdit(pan_celltype);
  memo_evaluation->setObjectName("memo_evaluation");
  memo_evaluation->setReadOnly(true);
  memo_evaluation->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // A centred label covering the whole panel, hidden until ShowCellPictureInstead(true).
  img_cell = new QLabel(pan_celltype);
  img_cell->setTextFormat(Qt::PlainText);
  img_cell->setObjectName("img_cell");
  img_cell->setAlignment(Qt::AlignCenter);
  img_cell->setScaledContents(false);
  img_cell->hide();
}

// For a 360-pixel-wide panel, comboWidth = 360 - 40 = 320. The combos sit at x = 6 and y = 26, 54,
// 82. The swatches sit at x = 332 and end at 354, leaving 6 pixels at the right.
void Tmainform::PlaceCellTypeChildren(int evaluationHeight) {
  const int w = pan_celltype->width();
  const int comboWidth = w - 12 - 28;
  QComboBox* combos[] = {combo_brainarea, combo_celltype, combo_treatment};
  QFrame* swatches[] = {rect_brainarea, rect_celltype, rect_treatment};
  for (int k = 0; k < 3; ++k) {
    combos[k]->setGeometry(6, 26 + 28 * k, comboWidth, 22);
    swatches[k]->setGeometry(6 + comboWidth + 6, 26 + 28 * k, 22, 22);
  }
  lab_evaluation->setGeometry(6, 112, 200, 18);
  // The memo hugs the bottom with a 6-pixel margin but never starts above 132, just under the
  // Evaluation label (112 + 18). At height 300 with evaluationHeight 100, top is 194. With
  // evaluationHeight 200, top would be 94, is raised to 132, and the memo then runs past the
  // panel's bottom.
  const int top = pan_celltype->height() - evaluationHeight - 6;
  memo_evaluation->setGeometry(6, std::max(top, 132), w - 12, evaluationHeight);
  img_cell->setGeometry(0, 0, w, pan_celltype->height());
}

// Swaps the panel between the picture and the nine controls it covers. Exactly one of the two sets
// is visible after each call.
void Tmainform::ShowCellPictureInstead(bool picture) {
  img_cell->setVisible(picture);
  QWidget* const covered[] = {lab_celltypesettings, combo_brainarea, combo_celltype,
                              combo_treatment,      rect_brainarea,  rect_celltype,
                              rect_treatment,       lab_evaluation,  memo_evaluation};
  for (QWidget* c : covered) c->setVisible(!picture);
}

// A fixed layout whose controls end at x = 354 on every row. Three rows of buttons sit at y = 4,
// 32 and 60, with the time labels at y = 82.
void Tmainform::BuildControlPanel() {
  pan_control = new QFrame(client_);
  pan_control->setObjectName("pan_control");
  pan_control->setFrameShape(QFrame::StyledPanel);
  pan_control->setAutoFillBackground(true);
  QWidget* p = pan_control;
  but_fileopen = Button(p, "but_fileopen", "Open", {4, 4, 40, 24});
  but_fileprev = Button(p, "but_fileprev", "<-", {46, 4, 24, 24}, "Open the previous file");
  but_filenext = Button(p, "but_filenext", "->", {72, 4, 24, 24}, "Open the next file");
  lab_saveres = Label(p, "lab_saveres", "Results saved into:", {});
  combo_saveres = new QComboBox(p);
  combo_saveres->setObjectName("combo_saveres");
  combo_saveres->addItems({"Excel worksheet", "CSV file (commas)", "TXT file (tab)"});
  // The label as wide as its text, the combo as wide as its longest item
  // ("CSV file (commas)") where the font allows, both up to the right edge.
  const int comboWidth = std::clamp(combo_saveres->sizeHint().width(), 124, 160);
  const int labelLeft = 98, comboLeft = 354 - comboWidth;
  lab_saveres->setGeometry(labelLeft, 4, comboLeft - labelLeft - 2, 24);
  combo_saveres->setGeometry(comboLeft, 4, comboWidth, 24);
  but_saveres = Button(p, "but_saveres", "Send", {4, 32, 48, 24}, "Output calculated parameters");
  but_delrow =
      Button(p, "but_delrow", "Del", {54, 32, 40, 24}, "Delete last entry in Excel worksheet");
  but_eventlist =
      Button(p, "but_eventlist", "List", {96, 32, 40, 24}, "Save event times and parameters");
  lab_filetypes = Label(p, "lab_filetypes", "File type:", {142, 32, 56, 24});
  combo_filters = new QComboBox(p);
  combo_filters->setObjectName("combo_filters");
  combo_filters->setGeometry(198, 32, 156, 24);
  but_autocorr = Button(p, "but_autocorr", "Auto", {4, 60, 48, 22}, "Automatic analysis mode");
  but_correset = Button(p, "but_correset", "Reset", {54, 60, 48, 22}, "Discard manual corrections");
  lab_corr = Label(p, "lab_corr", "Corr:", {110, 60, 80, 22});
  lab_calctime = Label(p, "lab_calctime", kCalcTimeLabel, {6, 82, 172, 16});
  lab_displaytime = Label(p, "lab_displaytime", kDisplayTimeLabel, {180, 82, 174, 16});
  lab_displaytime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QLabel* l : {lab_calctime, lab_displaytime, lab_corr}) l->setStyleSheet("color: grey;");
  // These start disabled, as does Del through EnableDel. but_fileopenClick enables the folder
  // steps when its listing allows.
  for (QPushButton* b : {but_fileprev, but_filenext, but_saveres, but_eventlist, but_correset})
    b->setEnabled(false);
  EnableDel(false);
}

// Consecutive table items with the same menu caption go into one menu. A change of caption starts
// a new one, so a caption that returns after another would open a second menu of that name.
void Tmainform::BuildMenus() {
  // The items as the shell's menu table lists them, in its order.
  QMenu* menu = nullptr;
  std::string menuCaption;
  for (const MenuItemDef& d : MainMenuItems()) {
    if (!menu || menuCaption != d.menu) {
      menu = menuBar()->addMenu(d.menu);
      menuCaption = d.menu;
    }
    if (d.separatorBefore)
      menu->addSeparator()->setObjectName(d.command == MenuCommand::Exit ? "m_n2" : "m_n1");
    QAction* a = MenuItem(menu, d.name, d.caption, d.checkable);
    // menuItems_ keeps each command with its action in table order; WireMenuAndButtons connects
    // them from this list.
    menuItems_.emplace_back(d.command, a);
  }
  // The items the window keeps a member for.
  const std::pair<QAction * Tmainform::*, MenuCommand> kept[] = {
      {&Tmainform::m_fileopen, MenuCommand::FileOpen},
      {&Tmainform::m_chsettings, MenuCommand::AcquisitionSettings},
      {&Tmainform::m_customfilenames, MenuCommand::CustomFilenames},
      {&Tmainform::m_editcelltypes, MenuCommand::EditCellTypes},
      {&Tmainform::m_savesettings, MenuCommand::SaveSettings},
      {&Tmainform::m_loadsettings, MenuCommand::LoadSettings},
      {&Tmainform::m_savesptdata, MenuCommand::SaveMEASpikeTimes},
      {&Tmainform::m_exit, MenuCommand::Exit},
      {&Tmainform::m_mancorr, MenuCommand::ManualCorrections},
      {&Tmainform::m_runbatch, MenuCommand::RunBatch},
      {&Tmainform::m_showcellimage, MenuCommand::ShowCellImage},
      {&Tmainform::m_paramexplain, MenuCommand::ParamExplain},
      {&Tmainform::m_loadpbox, MenuCommand::LoadPbox},
      {&Tmainform::m_addtobatch, MenuCommand::AddToBatch},
      {&Tmainform::m_customcolor, MenuCommand::CustomColors},
      {&Tmainform::m_about, MenuCommand::About},
  };
  // A command absent from the table leaves its member null.
  for (const auto& [member, command] : kept) this->*member = menuItem(command);
  // Relies on Open1..Open5 being consecutive enum values, filling m_open[1..5]. All five start
  // hidden.
  for (int k = 1; k <= 5; ++k) {
    m_open[k] = menuItem(static_cast<MenuCommand>(static_cast<int>(MenuCommand::Open1) + k - 1));
    m_open[k]->setVisible(false);
  }
  // Likewise, the task items are taken as consecutive values from TaskIV, filling
  // m_task[1..kTaskCount].
  for (int t = 1; t <= kTaskCount; ++t)
    m_task[t] = menuItem(static_cast<MenuCommand>(static_cast<int>(MenuCommand::TaskIV) + t - 1));
}

// A linear search returning the first action listed for c, or null when the table has none.
QAction* Tmainform::menuItem(MenuCommand c) const {
  for (const auto& [command, action] : menuItems_)
    if (command == c) return action;
  return nullptr;
}

}  // namespace ovn
