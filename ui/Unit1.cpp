/*
 * Builds the main window's controls in code, then stands between them and the jobs. Construction
 * goes in a fixed order: tool bar, panel and sample view, then menus, focus order and signal
 * connections, and last FormCreate, which finds everything in place. Sliders, switches, formats
 * and packs are kept both as named members and in arrays indexed by the core's enums, and the host
 * methods read them through the arrays. Signals bound in ConnectHandlers pass through Dispatch,
 * which decides where a handler's exception goes. Jobs read controls one at a time or as one
 * snapshot from CurrentParameters, and ProcessMessages lets events in while they run.
 */
#include "ui/Unit1.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/CaptionFit.h"
#include "ui/CoreTexts.h"
#include "ui/ErrorTexts.h"
#include "ui/Forms.h"
#include "ui/Icons.h"
#include "ui/TextBridge.h"
#include "ui/Unit2.h"
#include "util/AppInfo.h"
#include "util/DString.h"

namespace velmora {

// The constructor does not set this pointer, so code that runs during construction, FormCreate
// included, must not rely on it.
TMainForm* MainForm = nullptr;

namespace {

// Row of each slider in the image adjustment box, top to bottom.
struct SliderRow {
  Slider slider;
  // Top edge in pixels inside GroupBox2; the name and value labels are centred on the same row.
  int y;
};
// Rows are 24 pixels apart while a slider is 25 high, so neighbours share one pixel line: the
// first covers 16 to 40 and the second starts at 40. The order here is only the order on screen;
// the arrays are filled by enum value.
constexpr std::array<SliderRow, kSliderCount> kSliderRows = {{
    {Slider::Quality, 16},
    {Slider::Scale, 40},
    {Slider::Base, 64},
    {Slider::Black, 88},
    {Slider::Noise, 112},
    {Slider::Noise2, 136},
    {Slider::BleachRG, 160},
    {Slider::BleachB, 184},
}};

// The group boxes' width of 249 plus a margin of 8 on each side.
constexpr int kPanelWidth = 265;
constexpr int kToolBarHeight = 29;
constexpr int kClientWidth = 614;
// Leaves 455 pixels below the tool bar at the starting size: 401 for the group boxes, 48 for the
// log and 6 for the stretch between them.
constexpr int kClientHeight = 484;

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Created without a parent; the tool bar takes ownership when the separator is added to it.
QFrame* ToolBarSeparator(const char* name) {
  auto* separator = new QFrame;
  separator->setObjectName(QString::fromLatin1(name));
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  separator->setFixedWidth(8);
  return separator;
}

// The parent has no layout, so the position given here stays. A child widget has no useful size
// until adjustSize fits it to its text, and CreateSliderRows needs that height to centre the
// label.
QLabel* PlacedLabel(const QString& text, QWidget* parent, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QPushButton* PlacedButton(const QString& text, QWidget* parent, const QRect& geometry) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(geometry);
  return button;
}

}  // namespace

// The handlers are connected only after the controls have their starting values, so setting those
// values here sets off no handler.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(AppTitle() + QLatin1Char(' ') + Utf8(kCopyrightNotice));
  setWindowIcon(QIcon(ProgramIcon(32)));
  setFont(FormFont());

  auto* client = new QWidget;
  auto* clientLayout = new QVBoxLayout(client);
  clientLayout->setContentsMargins(0, 0, 0, 0);
  clientLayout->setSpacing(0);
  CreateToolBar();
  // The tool bar is an ordinary widget in the client layout and is not registered with
  // QMainWindow, so it takes its 29 pixels from the client height.
  clientLayout->addWidget(ToolBar1);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  CreatePanel();
  body->addWidget(Panel1);
  ScrollBoxEx1 = new TScrollBoxEx;
  ScrollBoxEx1->setObjectName(QStringLiteral("ScrollBoxEx1"));
  Image1 = new TImage;
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->SetStretch(true);
  Image1->setEnabled(false);  // presses and moves over the picture reach the box
  // Empty until a sample is shown; the scroll box then has nothing to scroll.
  Image1->resize(0, 0);
  ScrollBoxEx1->setWidget(Image1);
  // The stretch factor gives the view all extra width, as Panel1 has a fixed one.
  body->addWidget(ScrollBoxEx1, 1);
  clientLayout->addLayout(body, 1);
  setCentralWidget(client);

  // These three calls depend on their order: the focus chain needs its widgets inside this window,
  // and the connections need the menu actions to exist.
  CreateMenus();
  SetFocusOrder();
  ConnectHandlers();

  // The client area below the menu bar.
  resize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
  // Centring uses the window's size, so it has to follow the resize.
  CenterOnScreen(this);

  // Runs last because it may touch any control; from here on, slider and check box changes reach
  // their handlers.
  FormCreate();
}

// The child widgets are deleted later, by the base class, so FormDestroy can still read the
// controls.
TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::CreateToolBar() {
  ToolBar1 = new QToolBar;
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFixedHeight(kToolBarHeight);
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);

  // The index is the picture's place in the list, not the button's place on the bar: ToolButton5
  // uses picture 0 and ToolButton7 picture 5. The array may be local, as each button keeps its own
  // shared copy of the icon.
  const std::array<QIcon, kToolBarPictureCount> ImageList1 = ToolBarPictures();
  auto button = [&](const char* name, int picture, const QString& hint) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(ImageList1[picture]);
    b->setIconSize(QSize(16, 16));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // A click leaves the keyboard focus where it was, for example in a folder field.
    b->setFocusPolicy(Qt::NoFocus);
    ToolBar1->addWidget(b);
    return b;
  };
  ToolButton1 = button("ToolButton1", 1, tr("設定ファイルを開く"));
  ToolButton2 = button("ToolButton2", 2, tr("設定ファイルを保存する"));
  // The member is assigned inside the call, so the separator is both remembered and added at this
  // place in the bar.
  ToolBar1->addWidget(ToolButton6 = ToolBarSeparator("ToolButton6"));
  ToolButton3 = button("ToolButton3", 3, tr("サンプル画像を開く"));
  ToolButton7 = button("ToolButton7", 5, tr("サンプル画像を変換する"));
  ToolBar1->addWidget(ToolButton8 = ToolBarSeparator("ToolButton8"));
  ToolButton4 = button("ToolButton4", 4, tr("保存フォルダを開く"));
  ToolButton5 = button("ToolButton5", 0, tr("バージョン"));
  ToolBar1->addWidget(ToolButton9 = ToolBarSeparator("ToolButton9"));

  ComboBox1 = new QComboBox;
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(false);
  ComboBox1->setFixedWidth(95);
  ComboBox1->addItem(tr("サンプル等倍"));
  for (const char* item : {"80%", "50%", "30%", "10%"}) ComboBox1->addItem(Utf8(item));
  // Item 0 is full size and item 1 is 80%, so index 2 selects 50%.
  ComboBox1->setCurrentIndex(2);
  ToolBar1->addWidget(ComboBox1);
  ToolBar1->addWidget(ToolButton10 = ToolBarSeparator("ToolButton10"));

  ProgressBar1 = new QProgressBar;
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setFixedSize(64, 22);
  // Only the starting range; SetProgressMax replaces the upper end and the lower end stays 0.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ToolBar1->addWidget(ProgressBar1);
}

void TMainForm::CreatePanel() {
  Panel1 = new QFrame;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedWidth(kPanelWidth);
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);

  // The three group boxes keep their places; the log sits at the bottom.
  auto* boxes = new QWidget;
  // The height matches the bottom edge of GroupBox3, 352 + 49 = 401. A box that is moved or made
  // taller needs a new height here, or it is cut off.
  boxes->setFixedSize(kPanelWidth, 401);
  panelLayout->addWidget(boxes);
  // Takes up all spare height, which keeps the boxes at the top when the window grows.
  panelLayout->addStretch(1);

  GroupBox1 = new QGroupBox(tr("フォルダ設定"), boxes);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 8, 249, 73);
  Label2 = PlacedLabel(tr("変換元フォルダ"), GroupBox1, 8, 19);
  Edit1 = new QLineEdit(GroupBox1);
  Edit1->setGeometry(80, 16, 113, 21);
  Button3 = PlacedButton(tr("参照"), GroupBox1, QRect(198, 16, 43, 20));
  Label1 = PlacedLabel(tr("出力フォルダ"), GroupBox1, 8, 43);
  Edit2 = new QLineEdit(GroupBox1);
  Edit2->setGeometry(80, 40, 113, 21);
  Button4 = PlacedButton(tr("参照"), GroupBox1, QRect(198, 40, 43, 20));

  GroupBox2 = new QGroupBox(tr("画質調整"), boxes);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 88, 249, 257);
  CreateSliderRows();

  // Also files the box under its Switch value. SwitchChecked and CurrentParameters use that entry
  // without a null check, so each switch must be created here.
  auto checkBox = [&](Switch sw, const QRect& geometry) {
    auto* box = new QCheckBox(SwitchCaption(sw), GroupBox2);
    box->setGeometry(geometry);
    checkBoxes_[static_cast<int>(sw)] = box;
    return box;
  };
  CheckBox4 = checkBox(Switch::Preview, QRect(8, 208, 65, 17));
  Button5 = PlacedButton(tr("更新"), GroupBox2, QRect(72, 208, 41, 20));
  CheckBox2 = checkBox(Switch::Bleach, QRect(120, 208, 49, 17));
  CheckBox1 = checkBox(Switch::ExtraBlack, QRect(8, 232, 57, 17));
  CheckBox3 = checkBox(Switch::Renoise, QRect(72, 232, 89, 17));

  GroupBox3 = new QGroupBox(tr("操作"), boxes);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  GroupBox3->setGeometry(8, 352, 249, 49);
  Button2 = PlacedButton(tr("単独ファイル"), GroupBox3, QRect(8, 16, 75, 25));
  Button1 = PlacedButton(tr("フォルダ処理"), GroupBox3, QRect(88, 16, 75, 25));

  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setFixedHeight(48);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the next control instead of typing a tab into the log, which would otherwise
  // break the focus chain.
  Memo1->setTabChangesFocus(true);
  Memo1->setPlainText(tr("ファイルを D&D して下さい。"));
  panelLayout->addWidget(Memo1);

  // Dropped files go to the window, not into the text fields.
  for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2),
                     static_cast<QWidget*>(Memo1), Memo1->viewport()}) {
    w->setAcceptDrops(false);
  }

  // Has to follow the creation of all the boxes' controls: it measures against their neighbours
  // and finds the slider labels by the object names that CreateSliderRows gave them.
  FitCaptions();

  const std::pair<QWidget*, const char*> names[] = {
      {Label2, "Label2"},       {Edit1, "Edit1"},         {Button3, "Button3"},
      {Label1, "Label1"},       {Edit2, "Edit2"},         {Button4, "Button4"},
      {CheckBox4, "CheckBox4"}, {Button5, "Button5"},     {CheckBox2, "CheckBox2"},
      {CheckBox1, "CheckBox1"}, {CheckBox3, "CheckBox3"}, {Button2, "Button2"},
      {Button1, "Button1"},     {Memo1, "Memo1"}};
  for (const auto& [widget, name] : names) widget->setObjectName(QString::fromLatin1(name));
}

// Every caption is read in full at the window's font: each keeps its place, the room up
// to the next control (2 pixels apart) or the box's edge being all it may take.
void TMainForm::FitCaptions() {
  constexpr int kGap = 2;
  // Right limit for a caption with no control after it: 249 - 8 = 241.
  const int boxRight = GroupBox2->width() - 8;
  // Room is counted from the caption's own left edge. For Label2 at 8 with Edit1 at 80 it is 80 -
  // 8 - 2 = 70 pixels.
  const auto roomUpTo = [](const QWidget* caption, int nextLeft) {
    return nextLeft - caption->x() - kGap;
  };
  FitCaption(Label2, roomUpTo(Label2, Edit1->x()));
  FitCaption(Label1, roomUpTo(Label1, Edit2->x()));
  for (const SliderSpec& spec : kSliders) {
    // Name labels have odd numbers: trackBar 3 gives Label7. The search depends on the object
    // name, so renaming the labels in CreateSliderRows alone would make this null.
    QLabel* name =
        GroupBox2->findChild<QLabel*>(QStringLiteral("Label%1").arg(2 * spec.trackBar + 1));
    FitCaption(name, roomUpTo(name, TrackBar(spec.id)->x()));
  }
  FitCaption(CheckBox4, roomUpTo(CheckBox4, Button5->x()));
  // The gap is added because roomUpTo takes it off again; the caption may reach the limit itself,
  // 241 - 120 = 121 pixels.
  FitCaption(CheckBox2, roomUpTo(CheckBox2, boxRight + kGap));
  FitCaption(CheckBox1, roomUpTo(CheckBox1, CheckBox3->x()));
  FitCaption(CheckBox3, roomUpTo(CheckBox3, boxRight + kGap));
  // A button's caption has to fit the width the button already has.
  for (QPushButton* button : {Button3, Button4, Button5, Button1, Button2}) {
    FitCaption(button, button->width());
  }
}

// Every slider with its name label on the left and its value label on the right, built
// from the parameter table.
void TMainForm::CreateSliderRows() {
  // Slot 0 is Label3, so TrackBarN's labels sit at 2(N-1) and 2(N-1)+1. For N = 3 these are slots
  // 4 and 5, Label7 and Label8.
  std::array<QLabel*, 2 * kSliderCount> labels{};  // Label3 ... Label18
  for (const SliderRow& row : kSliderRows) {
    const SliderSpec& spec = SpecOf(row.slider);
    auto* slider = new QSlider(Qt::Horizontal, GroupBox2);
    slider->setObjectName(QStringLiteral("TrackBar%1").arg(spec.trackBar));
    slider->setGeometry(72, row.y, 129, 25);
    // The range must come before the value: a new QSlider runs from 0 to 99 and would clamp a
    // negative or larger starting value.
    slider->setRange(spec.min, spec.max);
    slider->setValue(spec.initial);
    slider->setSingleStep(1);
    slider->setPageStep(2);
    slider->setTickPosition(QSlider::NoTicks);

    auto* name = PlacedLabel(SliderLabel(row.slider), GroupBox2, 8, row.y);
    // Centres the text on the slider's height of 25: a label 15 high moves down by 5. The value
    // label then copies this position and height.
    name->move(name->x(), row.y + (25 - name->height()) / 2);
    // Wide enough for "-100" and "100%".
    auto* value = new QLabel(GroupBox2);
    value->setGeometry(216, name->y(), 32, name->height());
    name->setObjectName(QStringLiteral("Label%1").arg(2 * spec.trackBar + 1));
    value->setObjectName(QStringLiteral("Label%1").arg(2 * spec.trackBar + 2));
    labels[2 * (spec.trackBar - 1)] = name;
    labels[2 * (spec.trackBar - 1) + 1] = value;

    // Indexed by the enum, not by the row or the TrackBar number, as TrackBar() and ValueLabel()
    // look it up that way.
    trackBars_[static_cast<int>(row.slider)] = slider;
    valueLabels_[static_cast<int>(row.slider)] = value;
    // Called directly because valueChanged is not connected yet. It needs both array entries above
    // to be filled first.
    ShowSliderValue(row.slider);
  }
  // The members follow enum order while the object names follow spec.trackBar. The two agree only
  // while each slider's trackBar is its enum value plus 1, so keep that when adding or moving a
  // slider.
  TrackBar1 = trackBars_[0];
  TrackBar2 = trackBars_[1];
  TrackBar3 = trackBars_[2];
  TrackBar4 = trackBars_[3];
  TrackBar5 = trackBars_[4];
  TrackBar6 = trackBars_[5];
  TrackBar7 = trackBars_[6];
  TrackBar8 = trackBars_[7];
  // Holds the addresses of the members, so the loop below can assign them. The order must be that
  // of the labels array, and the list must be as long.
  QLabel** const named[] = {&Label3,  &Label4,  &Label5,  &Label6,  &Label7,  &Label8,
                            &Label9,  &Label10, &Label11, &Label12, &Label13, &Label14,
                            &Label15, &Label16, &Label17, &Label18};
  for (size_t i = 0; i < labels.size(); ++i) *named[i] = labels[i];
}

void TMainForm::CreateMenus() {
  // menuBar() creates the bar on its first call and the window owns it.
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  File1 = MainMenu1->addMenu(tr("&File"));
  File1->setObjectName(QStringLiteral("File1"));
  N5 = File1->addAction(tr("サンプルの読み込み(&A)"));
  N4 = File1->addSeparator();
  N1 = File1->addAction(tr("設定の読み込み(&R)"));
  N2 = File1->addAction(tr("設定の保存(&S)"));
  N6 = File1->addSeparator();
  N7 = File1->addAction(tr("出力フォルダを開く(&O)"));
  N3 = File1->addSeparator();
  X1 = File1->addAction(tr("E&Xit"));

  // The title names the format that starts out checked, so it must change together with the check
  // set in the loop below.
  Fomat1 = MainMenu1->addMenu(FormatMenuCaption(OutputFormat::Bitmap));
  Fomat1->setObjectName(QStringLiteral("Fomat1"));
  for (const FormatSpec& spec : kFormats) {
    QAction* item = Fomat1->addAction(FormatCaption(spec.id));
    item->setCheckable(true);
    // setChecked does not emit triggered, the signal the format handlers are bound to, so this
    // selects nothing by itself.
    item->setChecked(spec.id == OutputFormat::Bitmap);
    formatItems_[static_cast<int>(spec.id)] = item;
  }
  // The named members are aliases of the array entries and can be taken only after the loop has
  // filled them.
  Bitmap1 = FormatItem(OutputFormat::Bitmap);
  Jpeg1 = FormatItem(OutputFormat::Jpeg);
  PNG1 = FormatItem(OutputFormat::Png);
  GIF1 = FormatItem(OutputFormat::Gif);
  TIFF1 = FormatItem(OutputFormat::Tiff);
  PackSeparator1 = Fomat1->addSeparator();
  for (const PackSpec& spec : kPacks) {
    QAction* item = Fomat1->addAction(PackCaption(spec.id));
    item->setCheckable(true);
    item->setChecked(spec.id == PackKind::Loose);
    packItems_[static_cast<int>(spec.id)] = item;
    // Connected here because bind takes only handlers without arguments. A checkable item has
    // already flipped its own check by the time triggered fires. The id is copied into the lambda,
    // as spec ends with the loop pass.
    connect(item, &QAction::triggered, this, [this, id = spec.id] { SelectPack(id); });
  }
  Loose1 = PackItem(PackKind::Loose);
  Cbz1 = PackItem(PackKind::Cbz);
  Pdf1 = PackItem(PackKind::Pdf);

  // Called between the two neighbours because menus appear in the order they are added.
  CreatePageMenu();

  // An action placed straight on the bar, with no menu below it, so one click triggers it.
  About1 = MainMenu1->addAction(tr("&About"));

  const std::pair<QAction*, const char*> names[] = {
      {N5, "N5"},         {N4, "N4"},         {N1, "N1"},
      {N2, "N2"},         {N6, "N6"},         {N7, "N7"},
      {N3, "N3"},         {X1, "X1"},         {Bitmap1, "Bitmap1"},
      {Jpeg1, "Jpeg1"},   {PNG1, "PNG1"},     {GIF1, "GIF1"},
      {TIFF1, "TIFF1"},   {About1, "About1"}, {PackSeparator1, "PackSeparator1"},
      {Loose1, "Loose1"}, {Cbz1, "Cbz1"},     {Pdf1, "Pdf1"}};
  for (const auto& [action, name] : names) action->setObjectName(QString::fromLatin1(name));

  const QStringList imageFilters = {
      tr("Jpeg Files") + QStringLiteral(" (*.jpg)"), tr("PNG Files") + QStringLiteral(" (*.png)"),
      tr("GIF Files") + QStringLiteral(" (*.gif)"), tr("Bitmap Files") + QStringLiteral(" (*.bmp)"),
      tr("Image Files") + QStringLiteral(" (*.jpg *.png *.gif *.bmp)")};
  OpenDialog1.kind = TFileDialog::Kind::Open;
  OpenDialog1.filters = imageFilters;
  // Loading and saving share one filter list and suffix, so a file saved with the default suffix
  // shows up when loading.
  const QStringList settingsFilters = {tr("ヴェルモラ設定ファイル") + QStringLiteral(" (*.vm)")};
  OpenDialog2.kind = TFileDialog::Kind::Open;
  OpenDialog2.title = tr("ヴェルモラ設定ファイルの読み込み");
  OpenDialog2.filters = settingsFilters;
  OpenDialog2.defaultSuffix = QStringLiteral("vm");
  SaveDialog1.kind = TFileDialog::Kind::Save;
  SaveDialog1.title = tr("ヴェルモラ設定ファイルの保存");
  SaveDialog1.filters = settingsFilters;
  SaveDialog1.defaultSuffix = QStringLiteral("vm");
}

void TMainForm::SetFocusOrder() {
  // Window: sample view, panel, tool bar; in the panel the three boxes, then the log.
  // The progress bar and the tool buttons take no focus.
  QWidget* const chain[] = {ScrollBoxEx1, Edit1,     Button3,   Edit2,     Button4,   TrackBar1,
                            TrackBar2,    TrackBar3, TrackBar4, CheckBox1, TrackBar5, CheckBox3,
                            TrackBar6,    CheckBox4, Button5,   CheckBox2, TrackBar7, TrackBar8,
                            Button2,      Button1,   Memo1,     ComboBox1};
  // setTabOrder places its second widget right after its first, so the pairs must run from front
  // to back. The 22 widgets make 21 calls.
  for (size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
}

void TMainForm::ConnectHandlers() {
  // The lambda drops the signal's arguments, such as the new slider value, so handlers read the
  // control itself. The connection is direct: the handler runs inside the call that changed the
  // control, which is what lets ChangeByCode collect its exception.
  auto bind = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
    connect(sender, signal, this,
            [this, handler] { Dispatch([this, handler] { (this->*handler)(); }); });
  };
  bind(Button1, &QPushButton::clicked, &TMainForm::Button1Click);
  bind(Button2, &QPushButton::clicked, &TMainForm::Button2Click);
  bind(Button3, &QPushButton::clicked, &TMainForm::Button3Click);
  bind(Button4, &QPushButton::clicked, &TMainForm::Button4Click);
  bind(ToolButton1, &QToolButton::clicked, &TMainForm::ToolButton1Click);
  bind(ToolButton2, &QToolButton::clicked, &TMainForm::ToolButton2Click);
  bind(ToolButton4, &QToolButton::clicked, &TMainForm::ToolButton4Click);
  bind(ToolButton5, &QToolButton::clicked, &TMainForm::ToolButton5Click);
  bind(ToolButton7, &QToolButton::clicked, &TMainForm::ToolButton7Click);
  bind(N1, &QAction::triggered, &TMainForm::N1Click);
  bind(N2, &QAction::triggered, &TMainForm::N2Click);
  bind(N7, &QAction::triggered, &TMainForm::N7Click);
  bind(X1, &QAction::triggered, &TMainForm::X1Click);
  bind(About1, &QAction::triggered, &TMainForm::About1Click);
  // Each format has its own handler because bind passes no argument to tell them apart.
  bind(Bitmap1, &QAction::triggered, &TMainForm::Bitmap1Click);
  bind(Jpeg1, &QAction::triggered, &TMainForm::Jpeg1Click);
  bind(PNG1, &QAction::triggered, &TMainForm::PNG1Click);
  bind(GIF1, &QAction::triggered, &TMainForm::GIF1Click);
  bind(TIFF1, &QAction::triggered, &TMainForm::TIFF1Click);
  // valueChanged fires on every real change, from the user or from code alike.
  bind(TrackBar1, &QSlider::valueChanged, &TMainForm::TrackBar1Change);
  bind(TrackBar2, &QSlider::valueChanged, &TMainForm::TrackBar2Change);
  bind(TrackBar3, &QSlider::valueChanged, &TMainForm::TrackBar3Change);
  bind(TrackBar4, &QSlider::valueChanged, &TMainForm::TrackBar4Change);
  bind(TrackBar5, &QSlider::valueChanged, &TMainForm::TrackBar5Change);
  bind(TrackBar6, &QSlider::valueChanged, &TMainForm::TrackBar6Change);
  bind(TrackBar7, &QSlider::valueChanged, &TMainForm::TrackBar7Change);
  bind(TrackBar8, &QSlider::valueChanged, &TMainForm::TrackBar8Change);
  // toggled also fires when code changes a check, unlike clicked, so such changes reach the
  // handlers too. CheckBox4 is not bound here.
  bind(CheckBox1, &QCheckBox::toggled, &TMainForm::CheckBox1Click);
  // Shares CheckBox3's handler on purpose; there is no handler named after CheckBox2.
  bind(CheckBox2, &QCheckBox::toggled, &TMainForm::CheckBox3Click);
  bind(CheckBox3, &QCheckBox::toggled, &TMainForm::CheckBox3Click);
  bind(Button5, &QPushButton::clicked, &TMainForm::Button5Click);
  // activated: a choice by the user, as the zoom box is never set from code.
  bind(ComboBox1, &QComboBox::activated, &TMainForm::ComboBox1Change);
  bind(ScrollBoxEx1, &TScrollBoxEx::OnMouseUp, &TMainForm::ScrollBoxEx1MouseUp);
  bind(ScrollBoxEx1, &TScrollBoxEx::OnResize, &TMainForm::ScrollBoxEx1Resize);
  bind(N5, &QAction::triggered, &TMainForm::N5Click);
  bind(ToolButton3, &QToolButton::clicked, &TMainForm::ToolButton3Click);
}

// Host of the jobs.

int32_t TMainForm::SliderPosition(Slider slider) { return TrackBar(slider)->value(); }

// Reads the box at the moment of the call, so a change made while a job runs would be seen by its
// next question.
bool TMainForm::SwitchChecked(Switch sw) { return CheckBox(sw)->isChecked(); }

// With a maximum of 0 both ends are 0, which Qt draws as a busy indicator. A current value above
// the new maximum resets the bar.
void TMainForm::SetProgressMax(int32_t max) { ProgressBar1->setMaximum(max); }

// Qt ignores a position outside the range, so the maximum has to be set first.
void TMainForm::SetProgressPosition(int32_t position) { ProgressBar1->setValue(position); }

// Handlers may run inside this call, before the job that made it has gone on. The level tells
// Dispatch about them: if code changes a control at level 0 and the change handler pumps events, a
// click handled then sees level 1, so its exception goes to the error box and not to the code
// making the change.
void TMainForm::ProcessMessages() {
  struct Level {
    int& level;
    // Raises the counter and keeps a reference to that same counter for the destructor.
    explicit Level(int& l) : level(++l) {}
    // Done in a destructor so that the level also drops when an exception leaves processEvents; a
    // level left too high would upset later comparisons in Dispatch.
    ~Level() { --level; }
  } nested(pumpLevel_);
  QCoreApplication::processEvents();
}

bool TMainForm::FormatChecked(OutputFormat format) { return FormatItem(format)->isChecked(); }

// Gives the first checked item in table order, so there is one answer even if several items were
// checked.
PackKind TMainForm::Pack() {
  for (const PackSpec& spec : kPacks) {
    if (PackItem(spec.id)->isChecked()) return spec.id;
  }
  // With nothing checked, the pages go out as loose files.
  return PackKind::Loose;
}

std::string TMainForm::InputFolder() { return Native(Edit1->text()); }

std::string TMainForm::OutputFolder() { return Native(Edit2->text()); }

// Adds the line as a new paragraph and keeps the earlier text.
void TMainForm::AppendLog(const std::string& line) { Memo1->appendPlainText(WindowMessage(line)); }

// Disabled controls keep their values, so a job can go on reading them after it has locked the
// inputs.
void TMainForm::SetControlsEnabled(bool enabled) {
  // The text fields and the log refuse drops themselves, so this one flag governs drops over them
  // too.
  setAcceptDrops(enabled);
  QWidget* const inputs[] = {Edit1,     Edit2,     Button1,   Button2,   Button3,
                             Button4,   Button5,   CheckBox1, CheckBox2, CheckBox3,
                             CheckBox4, TrackBar1, TrackBar2, TrackBar3, TrackBar4,
                             TrackBar5, TrackBar6, TrackBar7, TrackBar8};
  for (QWidget* input : inputs) input->setEnabled(enabled);
}

uint32_t TMainForm::TickCount() { return MonotonicTickCount(); }

void TMainForm::HidePreview() {
  // The preview window may not exist yet. Hiding keeps the form, so it comes back where it was.
  if (PreviewForm) PreviewForm->hide();
}

// Walks the same tables that the controls were built from, so a new table entry is picked up here
// once its control is in the array.
Parameters TMainForm::CurrentParameters() const {
  Parameters p;
  // Converted as in InputFolder, which cannot be called here because it is not const.
  p.inputFolder = Native(Edit1->text());
  p.outputFolder = Native(Edit2->text());
  for (const SliderSpec& s : kSliders) p[s.id] = TrackBar(s.id)->value();
  for (const SwitchSpec& s : kSwitches) p[s.id] = CheckBox(s.id)->isChecked();
  for (const FormatSpec& f : kFormats) p[f.id] = FormatItem(f.id)->isChecked();
  // PageGeometry and Pack override host methods that are not const, so a const method can reach
  // them only through a cast.
  p.geometry = const_cast<TMainForm*>(this)->PageGeometry();
  p.pack = const_cast<TMainForm*>(this)->Pack();
  return p;
}

}  // namespace velmora
