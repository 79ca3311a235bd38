// TMainForm: the main window. Its controls are where every cleaning parameter lives; every
// user action begins in one of its handlers, which hand the work to the core with the
// window as the jobs' host.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "jobs/Controls.h"
#include "jobs/JobHost.h"
#include "ui/DialogFolders.h"
#include "ui/FileDialog.h"
#include "ui/Image.h"
#include "ui/OutputFolder.h"
#include "ui/SBoxEx.h"
#include "ui/ShellServices.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolBar;
class QToolButton;

namespace velmora {

class TMainForm : public QMainWindow, public JobHost {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate.
  explicit TMainForm(QWidget* parent = nullptr);
  // Runs FormDestroy.
  ~TMainForm() override;

  // Tool bar.
  QToolBar* ToolBar1;
  QToolButton* ToolButton1;  // open settings
  QToolButton* ToolButton2;  // save settings
  QFrame* ToolButton6;       // separator
  QToolButton* ToolButton3;  // open sample
  QToolButton* ToolButton7;  // convert sample
  QFrame* ToolButton8;       // separator
  QToolButton* ToolButton4;  // open the program folder
  QToolButton* ToolButton5;  // version
  QFrame* ToolButton9;       // separator
  QComboBox* ComboBox1;      // sample zoom
  QFrame* ToolButton10;      // separator
  QProgressBar* ProgressBar1;

  // Left panel.
  QFrame* Panel1;
  QGroupBox* GroupBox1;  // folders
  QLabel* Label2;
  QLineEdit* Edit1;  // input folder
  QPushButton* Button3;
  QLabel* Label1;
  QLineEdit* Edit2;  // output folder
  QPushButton* Button4;
  QGroupBox* GroupBox2;  // image adjustment
  QSlider* TrackBar1;
  QSlider* TrackBar2;
  QSlider* TrackBar3;
  QSlider* TrackBar4;
  QSlider* TrackBar5;
  QSlider* TrackBar6;
  QSlider* TrackBar7;
  QSlider* TrackBar8;
  // Name labels Label3, 5, 7, 9, 11, 13, 15, 17 and value labels Label4, 6, ..., 18: the
  // labels of TrackBarN are Label(2N+1) and Label(2N+2).
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label15;
  QLabel* Label16;
  QLabel* Label17;
  QLabel* Label18;
  QCheckBox* CheckBox4;   // live preview
  QPushButton* Button5;   // update the preview
  QCheckBox* CheckBox2;   // bleach
  QCheckBox* CheckBox1;   // extra black complement
  QCheckBox* CheckBox3;   // second noise pass
  QGroupBox* GroupBox3;   // operations
  QPushButton* Button2;   // single file
  QPushButton* Button1;   // folder
  QPlainTextEdit* Memo1;  // the log

  // Sample view.
  TScrollBoxEx* ScrollBoxEx1;
  TImage* Image1;  // the whole sample, stretched to the zoomed size

  // Menus.
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* N5;  // open sample
  QAction* N4;
  QAction* N1;  // load settings
  QAction* N2;  // save settings
  QAction* N6;
  QAction* N7;  // open the program folder
  QAction* N3;
  QAction* X1;    // exit
  QMenu* Fomat1;  // output format; its title names the checked item
  QAction* Bitmap1;
  QAction* Jpeg1;
  QAction* PNG1;
  QAction* GIF1;
  QAction* TIFF1;  // after the four original items
  // Page stages before the cleaning (ui/PageMenu.cpp).
  QMenu* Page1;
  QAction* Deskew1;    // straighten skewed pages
  QAction* Borders1;   // clear edge bands
  QAction* SplitOff1;  // the three spread choices form a group
  QAction* SplitLtr1;
  QAction* SplitRtl1;
  // Where the pages go, a second group after the formats: loose files, a CBZ or a PDF.
  QAction* PackSeparator1;
  QAction* Loose1;
  QAction* Cbz1;
  QAction* Pdf1;
  QAction* About1;

  // Dialogs, kept between showings.
  TFileDialog OpenDialog1;  // images: single file and sample
  TFileDialog OpenDialog2;  // settings, loading
  TFileDialog SaveDialog1;  // settings, saving; remembers the last file

  // The controls of the parameter table, by their core names.
  QSlider* TrackBar(Slider slider) const { return trackBars_[static_cast<int>(slider)]; }
  QLabel* ValueLabel(Slider slider) const { return valueLabels_[static_cast<int>(slider)]; }
  QCheckBox* CheckBox(Switch sw) const { return checkBoxes_[static_cast<int>(sw)]; }
  QAction* FormatItem(OutputFormat format) const { return formatItems_[static_cast<int>(format)]; }
  QAction* PackItem(PackKind pack) const { return packItems_[static_cast<int>(pack)]; }

  // Event handlers.
  void FormCreate();
  void FormDestroy();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void ToolButton1Click();
  void ToolButton2Click();
  void ToolButton4Click();
  void ToolButton5Click();
  void ToolButton7Click();
  void N1Click();
  void N2Click();
  void N7Click();
  void X1Click();
  void About1Click();
  void Bitmap1Click();
  void Jpeg1Click();
  void PNG1Click();
  void GIF1Click();
  void TIFF1Click();
  void TrackBar1Change();
  void TrackBar2Change();
  void TrackBar3Change();
  void TrackBar4Change();
  void TrackBar5Change();
  void TrackBar6Change();
  void TrackBar7Change();
  void TrackBar8Change();
  void N5Click();
  void ToolButton3Click();
  void ComboBox1Change();
  void Button5Click();
  void CheckBox1Click();
  void CheckBox3Click();  // CheckBox2 and CheckBox3
  void ScrollBoxEx1MouseUp();
  void ScrollBoxEx1Resize();
  // The dropped files, each a file job in the given order.
  void WMDropFiles(const std::vector<std::string>& paths);

  // The jobs' host.
  int32_t SliderPosition(Slider slider) override;
  bool SwitchChecked(Switch sw) override;
  void SetProgressMax(int32_t max) override;
  void SetProgressPosition(int32_t position) override;
  void ProcessMessages() override;
  bool FormatChecked(OutputFormat format) override;
  PackKind Pack() override;
  std::string InputFolder() override;
  std::string OutputFolder() override;
  void AppendLog(const std::string& line) override;
  // Turns the 19 inputs and the acceptance of dropped files on or off; menus, tool bar
  // and zoom box are left alone.
  void SetControlsEnabled(bool enabled) override;
  uint32_t TickCount() override;
  void HidePreview() override;
  GeometryOptions PageGeometry() override;

  // Every value a job reads, as the controls hold them now.
  Parameters CurrentParameters() const;

  // The output folder the window started with, and the writer of every job, which creates
  // that folder when a job first writes there.
  const std::string& StartFolder() const { return startFolder_; }
  FolderCreatingWriter& OutputWriter() { return outputWriter_; }

  // The sample state, read-only.
  bool SampleLoaded() const { return FSampleLoaded; }
  const std::string& SampleFile() const { return FSampleFile; }
  long double Zoom() const { return FZoom; }
  bool PreviewBusy() const { return FPreviewBusy; }

 protected:
  // Shows a file dialog; see ExecuteFileDialog. Tests answer in its place.
  virtual bool RunFileDialog(TFileDialog& dialog);
  // Shows the folder chooser; an empty address when the user cancels. Tests answer in
  // its place.
  virtual QUrl RunFolderDialog(const QString& title);

  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateToolBar();
  void CreatePanel();
  void CreateSliderRows();
  void FitCaptions();
  void CreateMenus();
  void SetFocusOrder();
  void ConnectHandlers();

  // Folder chosen in the folder chooser, or empty when none was chosen.
  void SelectFolder(QString& Folder);
  void UpdateFormatCaption();
  void SelectFormat(OutputFormat format);
  void SelectPack(PackKind pack);
  void OpenProgramFolder();
  void ShowVersion();
  void ShowSliderValue(Slider slider);

  // Sample preview.
  void OpenSample();
  void ShowSample();
  void ApplyZoomChoice();
  void UpdatePreview();
  // The preview update of a slider's change handler, when the switches ask for it.
  void PreviewAfterSliderChange(Slider slider);

  // Starts the dialog in the folder remembered for it, if there is one.
  void OpenIn(TFileDialog& dialog, DialogFolder folder);
  // Page menu: built after the output menu; its items set as options say (a change
  // updates the preview as a switch does).
  void CreatePageMenu();
  void SetPageGeometry(const GeometryOptions& options);
  void PageMenuClick();
  // The sample with the page stages applied (a cut spread put back together side by
  // side), kept until the sample or the stages change.
  const Bitmap& CorrectedSample();

  void OpenSettings();
  void SaveSettingsAs();
  void LoadSettings(const QString& fileName);
  void SaveSettings(const QString& fileName);

  // Runs a handler as the platform runs an event handler: an exception it lets through
  // is shown in the error box and the program goes on. A handler set off by a control
  // change that this form's own code is making (ChangeByCode) instead hands its
  // exception back to that code, as a direct call would.
  template <class F>
  void Dispatch(F&& handler);
  // Makes a control change from code; the change handlers it sets off run at once, and
  // the first exception one of them lets through is thrown from here.
  template <class F>
  void ChangeByCode(F&& change);

  std::array<QSlider*, kSliderCount> trackBars_{};
  std::array<QLabel*, kSliderCount> valueLabels_{};
  std::array<QCheckBox*, kSwitchCount> checkBoxes_{};
  std::array<QAction*, kFormatCount> formatItems_{};
  std::array<QAction*, kPackCount> packItems_{};

  // Nesting of ProcessMessages, and of code changes to controls (see Dispatch).
  int pumpLevel_ = 0;
  int codeChangeDepth_ = 0;
  int codeChangeLevel_ = -1;
  std::exception_ptr pendingError_;

  std::string startFolder_;
  FolderCreatingWriter outputWriter_;

  bool FSampleLoaded = false;
  std::string FSampleFile;
  long double FZoom = 1.0L;
  bool FPreviewBusy = false;
  Bitmap correctedSample_;
  GeometryOptions correctedFor_;
  bool correctedValid_ = false;
};

// The main window, created first at start-up.
extern TMainForm* MainForm;

template <class F>
void TMainForm::Dispatch(F&& handler) {
  if (codeChangeDepth_ > 0 && codeChangeLevel_ == pumpLevel_) {
    try {
      handler();
    } catch (...) {
      if (!pendingError_) pendingError_ = std::current_exception();
    }
    return;
  }
  try {
    handler();
  } catch (...) {
    ReportCurrentException();
  }
}

template <class F>
void TMainForm::ChangeByCode(F&& change) {
  const int outerLevel = std::exchange(codeChangeLevel_, pumpLevel_);
  ++codeChangeDepth_;
  change();
  --codeChangeDepth_;
  codeChangeLevel_ = outerLevel;
  if (pendingError_) std::rethrow_exception(std::exchange(pendingError_, nullptr));
}

}  // namespace velmora
