// What every backend's form does the same way: the focus and tab order of a control table, and
// when what a picture box prints is published.
#include "platform/form_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using forms::ControlKind;
using forms::ControlSpec;

// Every control made here is 10 by 10 at the form's origin with the same remaining fields, so only
// the name, kind and tab index vary.
ControlSpec Control(const char* name, ControlKind kind, int tabIndex) {
  return {name, kind,    forms::kOnForm,  0,     0,     10,     10, tabIndex,
          u"",  nullptr, forms::kNoColor, false, false, nullptr};
}

// tabOrder lists indices into controls. firstFocus is such an index, or -1 when no control takes
// the focus.
struct FocusCase {
  const char* what;
  std::vector<ControlSpec> controls;
  std::vector<int> tabOrder;
  int firstFocus;
};

// In the first case, frame and label drop out, and tab indices 2, 3, 4, 5 belong to Check, Box,
// Button and Picture at table indices 4, 3, 1, 5.
const FocusCase kFocusCases[] = {
    {.what = "frames and labels are passed over, the rest go by tab index",
     .controls = {Control("Frame", ControlKind::Frame, 0),
                  Control("Button", ControlKind::CommandButton, 4),
                  Control("Label", ControlKind::Label, 1), Control("Box", ControlKind::TextBox, 3),
                  Control("Check", ControlKind::CheckBox, 2),
                  Control("Picture", ControlKind::PictureBox, 5)},
     .tabOrder = {4, 3, 1, 5},
     .firstFocus = 4},
    {.what = "of two with one tab index, the earlier in the table comes first",
     .controls = {Control("Later", ControlKind::CommandButton, 2),
                  Control("First", ControlKind::CommandButton, 1),
                  Control("Second", ControlKind::CheckBox, 1)},
     .tabOrder = {1, 2, 0},
     .firstFocus = 1},
    {.what = "nothing that takes the focus",
     .controls = {Control("Frame", ControlKind::Frame, 0), Control("Label", ControlKind::Label, 1)},
     .tabOrder = {},
     .firstFocus = -1},
};

TEST(FormRules, TabOrderAndFirstFocusFollowTheTabIndices) {
  for (const FocusCase& c : kFocusCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(forms::TabOrder(c.controls), c.tabOrder);
    EXPECT_EQ(forms::FirstFocus(c.controls), c.firstFocus);
  }
}

// A picture box that records what the form asks of it.
std::vector<std::string>* g_log = nullptr;

// Wraps a PictureText and logs every call the form makes, so each test can compare the order of
// steps.
class RecordingBox {
 public:
  void Cls() {
    text_.Cls();
    g_log->push_back("Cls");
  }
  void Print(std::u16string_view text) {
    text_.Print(text);
    g_log->push_back("Print");
  }
  // An entry is logged only when PictureText::Publish returns true. An unchanged report therefore
  // leaves no "shown" line.
  void Publish() {
    if (text_.Publish()) {
      g_log->push_back("shown " + std::string(text_.Shown().begin(), text_.Shown().end()));
    }
  }
  // Logs a marker first, so a test can tell this path from publishing at the end of an event.
  void PublishOutsideEvent() {
    g_log->push_back("outside event");
    Publish();
  }

 private:
  forms::PictureText text_;
};

class PublishingTest : public testing::Test {
 protected:
  // g_log points at this test's log only between SetUp and TearDown. Only index kPanel gets a
  // picture box.
  void SetUp() override {
    g_log = &log_;
    boxes_.AddPicture(kPanel);
  }
  void TearDown() override { g_log = nullptr; }

  static constexpr int kPanel = 2;
  std::vector<std::string> log_;
  forms::PictureBoxes<RecordingBox> boxes_;
};

TEST_F(PublishingTest, WhatAHandlerPrintsIsShownOnceItReturns) {
  boxes_.Raise([&] {
    boxes_.Cls(kPanel);
    boxes_.Print(kPanel, u"X:1");
    EXPECT_EQ(log_, (std::vector<std::string>{"Cls", "Print"})) << "nothing shown mid-handler";
  });
  // The printed text is published once, after the handler passed to Raise returns.
  EXPECT_EQ(log_, (std::vector<std::string>{"Cls", "Print", "shown X:1"}));
}

TEST_F(PublishingTest, ANestedHandlerPublishesWhenItReturnsInsideTheOuterOne) {
  // A modal message box runs the timer's events inside a click.
  boxes_.Raise([&] {
    // The inner Raise publishes when it returns, before the outer handler goes on.
    boxes_.Raise([&] {
      boxes_.Cls(kPanel);
      boxes_.Print(kPanel, u"tick");
    });
    log_.push_back("box closed");
  });
  EXPECT_EQ(log_, (std::vector<std::string>{"Cls", "Print", "shown tick", "box closed"}));
}

TEST_F(PublishingTest, TheSameReportPrintedAgainIsNotShownAgain) {
  for (int i = 0; i < 2; ++i) {
    boxes_.Raise([&] {
      boxes_.Cls(kPanel);
      boxes_.Print(kPanel, u"same");
    });
  }
  // On the second round, Cls and Print still run, but Publish finds the same text and logs
  // nothing.
  EXPECT_EQ(log_, (std::vector<std::string>{"Cls", "Print", "shown same", "Cls", "Print"}));
}

TEST_F(PublishingTest, PrintingOutsideAnyEventGoesToTheBackendAtOnce) {
  boxes_.Print(kPanel, u"a");
  // With no Raise around it, Print goes through PublishOutsideEvent at once.
  EXPECT_EQ(log_, (std::vector<std::string>{"Print", "outside event", "shown a"}));
}

TEST_F(PublishingTest, OnlyPictureBoxesHaveOne) {
  EXPECT_NE(boxes_.Picture(kPanel), nullptr);
  // Indices on either side of kPanel have no picture box, so Picture gives null for them.
  EXPECT_EQ(boxes_.Picture(kPanel - 1), nullptr);
  EXPECT_EQ(boxes_.Picture(kPanel + 1), nullptr);
}

}  // namespace
