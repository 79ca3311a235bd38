// The page menu: the page stages that run before the cleaning (straighten, clear edge
// bands, cut spreads), and the sample as those stages leave it for the preview.
#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "geometry/PageGeometry.h"
#include "ui/Unit1.h"

namespace velmora {

// Has to run before PageGeometry() or SetPageGeometry(), which dereference the actions created
// here.
void TMainForm::CreatePageMenu() {
  Page1 = MainMenu1->addMenu(tr("&Page"));
  Page1->setObjectName(QStringLiteral("Page1"));
  Deskew1 = Page1->addAction(tr("傾き補正"));
  Borders1 = Page1->addAction(tr("枠消し"));
  Page1->addSeparator();
  SplitOff1 = Page1->addAction(tr("見開き分割しない"));
  SplitLtr1 = Page1->addAction(tr("見開き分割（左から）"));
  SplitRtl1 = Page1->addAction(tr("見開き分割（右から）"));
  // A QActionGroup is exclusive by default, so checking one split action unchecks the others;
  // Deskew1 and Borders1 stay outside it and toggle freely.
  auto* splitGroup = new QActionGroup(Page1);
  const std::pair<QAction*, const char*> items[] = {{Deskew1, "Deskew1"},
                                                    {Borders1, "Borders1"},
                                                    {SplitOff1, "SplitOff1"},
                                                    {SplitLtr1, "SplitLtr1"},
                                                    {SplitRtl1, "SplitRtl1"}};
  for (const auto& [action, name] : items) {
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(true);
    if (action == SplitOff1 || action == SplitLtr1 || action == SplitRtl1) {
      splitGroup->addAction(action);
    }
    // triggered comes from the user's choice, not from setChecked(), so the assignments in
    // SetPageGeometry() start no preview of their own.
    connect(action, &QAction::triggered, this, [this] { Dispatch([this] { PageMenuClick(); }); });
  }
  SplitOff1->setChecked(true);
}

GeometryOptions TMainForm::PageGeometry() {
  GeometryOptions options;
  options.deskew = Deskew1->isChecked();
  options.borders = Borders1->isChecked();
  // SplitOff1 is not read: with neither of these two checked, split keeps the default of
  // GeometryOptions.
  if (SplitLtr1->isChecked()) options.split = SplitMode::LeftFirst;
  if (SplitRtl1->isChecked()) options.split = SplitMode::RightFirst;
  return options;
}

void TMainForm::SetPageGeometry(const GeometryOptions& options) {
  // Unchanged options cost no preview update; changed ones cost a single update, after all five
  // actions are set.
  if (options == PageGeometry()) return;
  Deskew1->setChecked(options.deskew);
  Borders1->setChecked(options.borders);
  SplitOff1->setChecked(options.split == SplitMode::Off);
  SplitLtr1->setChecked(options.split == SplitMode::LeftFirst);
  SplitRtl1->setChecked(options.split == SplitMode::RightFirst);
  PageMenuClick();
}

void TMainForm::PageMenuClick() {
  if (FSampleLoaded) UpdatePreview();
}

// Caches one result, keyed by the options it was made with; ShowSample() clears correctedValid_
// when the picture changes. The returned reference is to the member, so the next recomputation
// changes what it shows.
const Bitmap& TMainForm::CorrectedSample() {
  const GeometryOptions options = PageGeometry();
  if (correctedValid_ && correctedFor_ == options) return correctedSample_;
  GeometryResult result = ApplyGeometry(Image1->Picture(), options);
  if (!result.cut) {
    correctedSample_ = std::move(result.pages.front().page);
  } else {
    // The two pages back where they lay on the spread, left page at the left.
    const bool leftFirst = options.split == SplitMode::LeftFirst;
    // Pages come in reading order: for LeftFirst the left page is pages[0], for RightFirst it is
    // pages[1].
    const Bitmap& left = result.pages[leftFirst ? 0 : 1].page;
    const Bitmap& right = result.pages[leftFirst ? 1 : 0].page;
    // Pages of 100 x 200 and 110 x 190 give a 210 x 200 sheet; the last 10 rows under the shorter
    // page keep the new bitmap's white fill.
    correctedSample_ =
        Bitmap(left.Width() + right.Width(), std::max(left.Height(), right.Height()));
    for (int32_t y = 0; y < left.Height(); ++y) {
      std::copy_n(left.ScanLine(y), left.Stride(), correctedSample_.ScanLine(y));
    }
    for (int32_t y = 0; y < right.Height(); ++y) {
      // The right page starts left.Stride() bytes into the row, which is its first pixel only as
      // long as rows carry no padding.
      std::copy_n(right.ScanLine(y), right.Stride(), correctedSample_.ScanLine(y) + left.Stride());
    }
  }
  // The key is set after the bitmap is built, so if ApplyGeometry() throws, the old key still
  // describes the old bitmap.
  correctedFor_ = options;
  correctedValid_ = true;
  return correctedSample_;
}

}  // namespace velmora
