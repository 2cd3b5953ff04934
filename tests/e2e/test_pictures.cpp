// Pictures in real terminals. In tmux, where they go in symbols: F2 on the
// picture sample's first drawing, read back by its cells' colours, and the screen
// given back after it, an open menu too. On a pseudo-terminal that answers
// as a terminal would: the questions asked at the take, sixel or kitty
// chosen by the answers, the picture sent and taken down, the kitty image
// deleted on the way out; answers that come late never taken as keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "pty.h"
#include "tmux.h"

using namespace e2e;

namespace {

const std::filesystem::path Sample = std::filesystem::path(STACKLEAF_SAMPLES_DIR) / "pictures.crd";

// ==== in tmux ======================================================================

// The colour a cell shows: a blank its background, a full block its
// foreground; -1 for any other symbol.
int shownColour(const Cell& c) {
    if (c.Ch == " ") return c.Bg;
    if (c.Ch == "\u2588") return c.Fg;
    return -1;
}

// The sample's first card carries the bed plan, 64 x 32, dark lines on
// white: up by 10 on cells of 1:2 (tmux says no pixels), 640 x 320 over the
// rows 3 to 22. Each cell whose pixels of the drawing are all one colour
// shows that colour.
TEST(Pictures, F2InTmuxShowsThePictureAndGivesTheScreenBack) {
    const std::vector<fixture::Card> deck = fixture::picturesDeck();
    const fixture::Drawing& drawing = deck[0].Sketch;
    ASSERT_EQ(drawing.size(), 32u);
    ASSERT_EQ(drawing[0].size(), 64u);
    Session s;
    std::filesystem::copy_file(Sample, s.dir() / "pictures.crd");
    s.startProgram({"pictures.crd"}, Colours::TrueColour);
    ASSERT_TRUE(s.waitForText("Allotment: bed plan"));
    const Screen before = s.last();

    s.key("F2");
    ASSERT_TRUE(s.waitForText("monochrome bitmap, 64 x 32 pixels")) << s.last().dump();
    const Screen view = s.last();
    EXPECT_EQ(view.rowTrimmed(24), " Allotment: bed plan  -  monochrome bitmap, 64 x 32 pixels");
    EXPECT_EQ(view.rowText(1), before.rowText(1)) << "the title bar stays";
    int judged = 0;
    for (int row = 3; row <= 22; ++row)
        for (int col = 1; col <= 80; ++col) {
            // the drawing's pixels under the cell: 8 x 16 of the view's 10 x 10 a pixel
            const int x0 = (col - 1) * 8 / 10, x1 = (col * 8 - 1) / 10;
            const int y0 = (row - 3) * 16 / 10, y1 = ((row - 2) * 16 - 1) / 10;
            bool dark = false, light = false;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    (drawing[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? dark : light) = true;
            if (dark == light) continue;
            EXPECT_EQ(shownColour(view.at(col, row)), dark ? Black : White) << col << "," << row;
            ++judged;
        }
    EXPECT_GT(judged, 500);  // of the 1,600: those over one colour alone
    for (int row : {2, 23})
        for (int col = 1; col <= 80; ++col)
            EXPECT_EQ(shownColour(view.at(col, row)), Black) << col << "," << row;

    s.key("Escape");
    ASSERT_TRUE(s.waitFor([&](const Screen& sc) { return sc.sameAs(before); })) << s.last().dump();

    s.key("M-s");
    ASSERT_TRUE(s.waitForText("Find (Content)"));
    const Screen menu = s.last();
    s.key("F2");
    ASSERT_TRUE(s.waitForText("monochrome bitmap, 64 x 32 pixels"));
    s.key("q");
    ASSERT_TRUE(s.waitFor([&](const Screen& sc) { return sc.sameAs(menu); })) << s.last().dump();
    s.keys({"Escape", "M-x"});
    EXPECT_EQ(s.waitForEnd(), std::optional<int>(0));
}

// ==== on a pseudo-terminal that answers ==================================================

const std::string Questions = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c";
const std::string KittyRemove = "\x1b_Ga=d,d=I,i=5316,q=2\x1b\\";
const std::string GiveBack =
    "\x18\x1b[?1000l\x1b[?1006l\x1b[?2004l\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h\x1b[?1036r\x1b[?1049l";
const std::string F2 = "\x1bOQ", Esc = "\x1b", AltX = "\x1bx";

class AnsweringTerminal : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "slf-pic-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        Dir = pattern;
        std::filesystem::copy_file(Sample, Dir / "pictures.crd");
    }
    void TearDown() override {
        Program.reset();
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }

    // The program in auto, its questions read: they come at once after the take.
    std::string start() {
        Program = std::make_unique<PtyProgram>(std::vector<std::string>{"pictures.crd"}, Dir, 80, 25,
                                               std::vector<std::string>{"STACKLEAF_GRAPHICS=auto"});
        std::string out;
        for (int i = 0; i < 200 && out.find("\x1b[c") == std::string::npos; ++i)
            out += Program->readQuiet(5ms);
        EXPECT_NE(out.find("\x1b[?1000h" + Questions), std::string::npos) << testing::PrintToString(out);
        return out;
    }
    // Bytes from the terminal, then what the program writes until it is quiet.
    std::string answer(const std::string& bytes) {
        EXPECT_TRUE(Program->send(bytes));
        return Program->readQuiet(300ms);
    }
    void expectEnd(int status) {
        std::optional<int> state = Program->nextState(5000ms);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(*state, status << 8) << describeState(*state);
    }

    std::filesystem::path Dir;
    std::unique_ptr<PtyProgram> Program;
};

// DA1 names sixels and the cell's size comes with it; F2, typed before the
// answers were all in, is kept and shows the picture as a sixel at the top
// left of its cells. Esc takes it down by the cells sent again.
TEST_F(AnsweringTerminal, SixelByItsAnswers) {
    start();
    std::string out = answer("\x1b[6;20;10t\x1b[?62;4;22c" + F2);
    ASSERT_NE(out.find("Allotment: bed plan"), std::string::npos) << "the first frame";
    const size_t sixel = out.find("\x1bP");
    ASSERT_NE(sixel, std::string::npos) << testing::PrintToString(out);
    // the bed plan of 64 x 32 up by 12 on cells of 10 x 20: 768 x 384
    // pixels over 77 x 20 cells (770 x 396, whole bands of six), from
    // column 2 of row 3
    EXPECT_NE(out.find("\x1b[3;2H\x1bP"), std::string::npos);
    EXPECT_NE(out.find("\"1;1;770;396", sixel), std::string::npos);
    EXPECT_EQ(out.find("\x1b_G"), std::string::npos);
    out = answer(Esc);
    EXPECT_NE(out.find("Allotment: bed plan"), std::string::npos) << "the card drawn again";
    EXPECT_EQ(out.find("\x1bP"), std::string::npos);
    answer(AltX);
    expectEnd(0);
}

// Kitty answers its query: the picture goes as kitty's image of the
// program's number, deleted by it when the view closes, and by the
// give-back when a signal ends the program with the picture up.
TEST_F(AnsweringTerminal, KittyByItsAnswer) {
    start();
    std::string out = answer("\x1b_Gi=31;OK\x1b\\\x1b[?62;22c" + F2);
    ASSERT_NE(out.find("\x1b_Ga=T,f=32,"), std::string::npos) << testing::PrintToString(out.substr(0, 200));
    EXPECT_NE(out.find(",i=5316,q=2,C=1,"), std::string::npos);
    out = answer(Esc);
    EXPECT_TRUE(out.starts_with(KittyRemove)) << testing::PrintToString(out.substr(0, 60));
    out = answer(F2);
    EXPECT_NE(out.find("\x1b_Ga=T"), std::string::npos);
    Program->signal(SIGTERM);
    out = Program->readQuiet(300ms);
    EXPECT_NE(out.find("\x18" + KittyRemove + GiveBack), std::string::npos) << testing::PrintToString(out);
    std::optional<int> state = Program->nextState(5000ms);
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(WIFSIGNALED(*state) && WTERMSIG(*state) == SIGTERM) << describeState(*state);
}

// No answer within the wait: symbols. The answers that come later, while
// a dialog waits for typing, are dropped whole: nothing is typed into it.
TEST_F(AnsweringTerminal, LateAnswersAreNeverKeys) {
    start();
    std::string out = Program->readQuiet(400ms);  // the wait runs out, the first frame comes
    ASSERT_NE(out.find("Allotment: bed plan"), std::string::npos);
    out = answer("\x1bs");  // Alt-S, then Find (Content)
    out = answer("f");
    ASSERT_NE(out.find("Please Enter Text for Substring"), std::string::npos) << testing::PrintToString(out);
    out = answer("\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;4c");
    EXPECT_EQ(out, "") << testing::PrintToString(out);
    out = answer("x");
    EXPECT_NE(out.find('X'), std::string::npos) << "the dialog takes keys";
    answer(Esc);
    out = answer(F2);
    EXPECT_EQ(out.find("\x1bP"), std::string::npos);
    EXPECT_EQ(out.find("\x1b_G"), std::string::npos);
    answer(Esc);
    answer(Esc);
    answer(AltX);
    expectEnd(0);
}

}  // namespace
