// The preview maker works off the window's thread: a fake window queues what is posted to
// it and runs it when the test says so; a picture file that can hold its opening still
// lets a test act while the worker is busy.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PreviewMaker.h"
#include "PreviewPicture.h"
#include "SplashImage.h"
#include "SystemFiles.h"
#include "TestFiles.h"

namespace glintwell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// How long a test waits for the worker before it gives up (only a fault makes it wait
// that long).
constexpr std::chrono::seconds kPatience(60);

// A window's thread: the tasks posted to it wait in a queue until the test runs them.
class FakeWindow {
public:
    PreviewMaker::Post Post() {
        return [this](std::function<void()> task) {
            const std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
            ++posted_;
            changed_.notify_all();
        };
    }
    // Waits until `count` tasks have been posted in all; false when none came in time.
    bool WaitForPosts(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return posted_ >= count; });
    }
    // Waits until a task waits to be run; false when none came in time.
    bool WaitForTask() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return !tasks_.empty(); });
    }
    // Runs the waiting tasks here, as the window's thread would.
    void RunPosted() {
        std::deque<std::function<void()>> tasks;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task();
    }
    std::size_t Posted() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return posted_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    std::size_t posted_ = 0;
};

// The platform's picture file, which records what it is asked to open and can hold the
// opening of one name until the test lets it go on.
class GatedPictureFile final : public PictureFile {
public:
    void HoldOpening(const std::string& name) {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_ = name;
        released_ = false;
    }
    // Waits until the held name's opening has begun; false when it did not in time.
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return holding_; });
    }
    void Release() {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> Opened() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return opened_;
    }

    // Adds a line of the test's own to the file's record of opens and closes.
    void Note(const std::string& line) {
        const std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(line);
    }
    std::vector<std::string> Events() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    bool Open(const std::string& name) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            opened_.push_back(name);
            events_.push_back("open " + std::filesystem::path(name).filename().string());
            if (name == held_ && !released_) {
                holding_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return released_; });
                holding_ = false;
            }
        }
        return real_->Open(name);
    }
    bool Length(std::uint64_t& length) override { return real_->Length(length); }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        return real_->Read(buffer, count);
    }
    void Close() override {
        real_->Close();
        Note("close");
    }
    const PictureDecoders* Decoders() const override { return decoders; }

    const PictureDecoders* decoders = nullptr; // none unless a test gives some

private:
    std::unique_ptr<PictureFile> real_ = platform::NewPictureFile();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string held_;
    bool released_ = true;
    bool holding_ = false;
    std::vector<std::string> opened_;
    std::vector<std::string> events_;
};

// A platform decoder that never finishes on its own: it waits for its stop request (up to
// kPatience, which only a fault lets run out) and says whether it saw it.
class EndlessDecoder final : public PictureDecoder {
public:
    Result Decode(std::span<const std::uint8_t>, DecodedRowSink&,
                  const StopRequest* stop) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++started_;
            changed_.notify_all();
        }
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        while (stop != nullptr && !stop->Requested() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        const bool seen = stop != nullptr && stop->Requested();
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ += seen ? 1 : 0;
        changed_.notify_all();
        return seen ? Result::kStopRequested : Result::kDamaged;
    }
    // Waits until `count` decodes have begun; false when they did not in time.
    bool WaitUntilStarted(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return started_ >= count; });
    }
    int Stopped() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int stopped_ = 0;
};

// One call of `show`: what was shown and on which thread.
struct Shown {
    PreviewPicture picture;
    std::thread::id thread;
};

class PreviewMakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path fixtures = GLINTWELL_PICTURE_FIXTURES;
        const Bytes good = test::ReadFileBytes(fixtures / "s420_83x61.jpg");
        Bytes progressive = good;
        for (std::size_t p = 2; p + 1 < progressive.size(); ++p) {
            if (progressive[p] == 0xFF && progressive[p + 1] == 0xC0) {
                progressive[p + 1] = 0xC2;
                break;
            }
        }
        ASSERT_TRUE(Write("good.jpg", good));
        ASSERT_TRUE(Write("other.jpg", test::ReadFileBytes(fixtures / "s444_61x47.jpg")));
        ASSERT_TRUE(Write("progressive.jpg", progressive));
        ASSERT_TRUE(Write("notes.txt", Bytes{'h', 'i', '\n'}));
    }

    bool Write(const char* name, const Bytes& bytes) {
        return test::WriteFileText(dir_.File(name), std::string(bytes.begin(), bytes.end()));
    }
    std::string Name(const char* name) const { return dir_.File(name); }

    // The maker, its `show` recording every call.
    std::unique_ptr<PreviewMaker> NewMaker() {
        return std::make_unique<PreviewMaker>(file_, window_.Post(),
                                              [this](const PreviewPicture& p) {
                                                  shown_.push_back({p, std::this_thread::get_id()});
                                                  if (onShow)
                                                      onShow(p);
                                              });
    }
    // The preview made directly, as the maker should show it.
    PreviewPicture Expected(const char* name, std::uint32_t format) {
        const std::unique_ptr<PictureFile> file = platform::NewPictureFile();
        return MakePreviewPicture(*file, Name(name), format);
    }
    static bool Same(const PreviewPicture& a, const PreviewPicture& b) {
        return a.usable == b.usable && a.reason == b.reason && a.width == b.width &&
               a.height == b.height && a.rgb == b.rgb;
    }

    test::TempDir dir_;
    GatedPictureFile file_;
    FakeWindow window_;
    std::vector<Shown> shown_;
    std::function<void(const PreviewPicture&)> onShow;
};

TEST_F(PreviewMakerTest, ShowsEachPreviewOnTheWindowsThreadInBothFormats) {
    const auto maker = NewMaker();
    for (const std::uint32_t format : {kPixelFormat16Bit, kPixelFormat18Bit}) {
        const std::size_t before = shown_.size();
        maker->Request(Name("good.jpg"), format);
        ASSERT_TRUE(window_.WaitForPosts(before + 1));
        EXPECT_EQ(shown_.size(), before); // nothing is shown until the window runs it
        window_.RunPosted();
        ASSERT_EQ(shown_.size(), before + 1);
        EXPECT_EQ(shown_.back().thread, std::this_thread::get_id());
        EXPECT_TRUE(shown_.back().picture.usable);
        EXPECT_TRUE(Same(shown_.back().picture, Expected("good.jpg", format))) << format;
    }
}

TEST_F(PreviewMakerTest, ARefusedPictureShowsItsReason) {
    const auto maker = NewMaker();
    maker->Request(Name("progressive.jpg"), kPixelFormat16Bit);
    ASSERT_TRUE(window_.WaitForPosts(1));
    window_.RunPosted();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_FALSE(shown_[0].picture.usable);
    EXPECT_EQ(shown_[0].picture.reason,
              "progressive JPEG: only baseline JPEGs can be loaded; save the picture again as a "
              "baseline JPEG");

    maker->Request(Name("notes.txt"), kPixelFormat16Bit);
    ASSERT_TRUE(window_.WaitForPosts(2));
    window_.RunPosted();
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[1].picture.reason, "not a picture Glintwell can read");
}

TEST_F(PreviewMakerTest, RequestsReplacedBeforeTheirTurnAreNeverMade) {
    const auto maker = NewMaker();
    file_.HoldOpening(Name("progressive.jpg"));
    maker->Request(Name("progressive.jpg"), kPixelFormat16Bit);
    ASSERT_TRUE(file_.WaitUntilHeld());
    maker->Request(Name("notes.txt"), kPixelFormat16Bit);
    maker->Request(Name("good.jpg"), kPixelFormat18Bit);
    file_.Release();

    ASSERT_TRUE(window_.WaitForPosts(1));
    window_.RunPosted();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(Same(shown_[0].picture, Expected("good.jpg", kPixelFormat18Bit)));
    // The one in hand was finished but not posted; the one between was never opened.
    EXPECT_EQ(window_.Posted(), 1u);
    EXPECT_EQ(file_.Opened(),
              (std::vector<std::string>{Name("progressive.jpg"), Name("good.jpg")}));
}

TEST_F(PreviewMakerTest, APreviewReplacedAfterItWasPostedIsNotShown) {
    const auto maker = NewMaker();
    maker->Request(Name("good.jpg"), kPixelFormat16Bit);
    ASSERT_TRUE(window_.WaitForPosts(1));
    file_.HoldOpening(Name("other.jpg")); // its preview is not posted before the check below
    maker->Request(Name("other.jpg"), kPixelFormat16Bit);
    window_.RunPosted(); // the first preview's task, now out of date
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(window_.Posted(), 1u);

    file_.Release();
    ASSERT_TRUE(window_.WaitForPosts(2));
    window_.RunPosted();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(Same(shown_[0].picture, Expected("other.jpg", kPixelFormat16Bit)));
}

TEST_F(PreviewMakerTest, ShowMayAskForTheNextPreview) {
    const auto maker = NewMaker();
    onShow = [&](const PreviewPicture&) {
        if (shown_.size() == 1)
            maker->Request(Name("good.jpg"), kPixelFormat18Bit);
    };
    maker->Request(Name("good.jpg"), kPixelFormat16Bit);
    ASSERT_TRUE(window_.WaitForPosts(1));
    window_.RunPosted();
    ASSERT_TRUE(window_.WaitForPosts(2));
    window_.RunPosted();
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_TRUE(Same(shown_[1].picture, Expected("good.jpg", kPixelFormat18Bit)));
}

TEST_F(PreviewMakerTest, ShowMayEndTheMaker) {
    std::unique_ptr<PreviewMaker> maker = NewMaker();
    onShow = [&](const PreviewPicture&) { maker.reset(); };
    maker->Request(Name("good.jpg"), kPixelFormat16Bit);
    ASSERT_TRUE(window_.WaitForPosts(1));
    window_.RunPosted();
    EXPECT_EQ(maker, nullptr);
    EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(PreviewMakerTest, NothingIsShownOnceTheMakerIsGone) {
    auto maker = NewMaker();
    maker->Request(Name("good.jpg"), kPixelFormat16Bit);
    ASSERT_TRUE(window_.WaitForPosts(1));
    maker.reset();
    window_.RunPosted(); // a task posted before the end, run after it
    EXPECT_TRUE(shown_.empty());
}

TEST_F(PreviewMakerTest, DestroyedWhileMakingAPreviewItShowsNothingAfterwards) {
    // The worker is stopped either before it posts or after; neither shows anything.
    for (int round = 0; round < 10; ++round) {
        auto maker = NewMaker();
        file_.HoldOpening(Name("good.jpg"));
        maker->Request(Name("good.jpg"), kPixelFormat16Bit);
        ASSERT_TRUE(file_.WaitUntilHeld());
        maker->Request(Name("other.jpg"), kPixelFormat18Bit); // and one more waiting
        std::thread closer([&] { maker.reset(); });
        file_.Release();
        closer.join();
        window_.RunPosted();
        EXPECT_TRUE(shown_.empty()) << "round " << round;
    }
}

TEST_F(PreviewMakerTest, ANewRequestStopsTheDecodeUnderWay) {
    EndlessDecoder endless;
    const PictureDecoders decoders{&endless, &endless};
    file_.decoders = &decoders;
    auto maker = NewMaker();
    maker->Request(Name("progressive.jpg"), kPixelFormat16Bit); // to the endless decoder
    ASSERT_TRUE(endless.WaitUntilStarted(1));
    maker->Request(Name("good.jpg"), kPixelFormat16Bit); // our own decoder's
    ASSERT_TRUE(window_.WaitForTask());
    window_.RunPosted();
    EXPECT_EQ(endless.Stopped(), 1);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(Same(shown_[0].picture, Expected("good.jpg", kPixelFormat16Bit)));
    maker.reset();
}

TEST_F(PreviewMakerTest, DestroyedDuringADecodeItStopsIt) {
    EndlessDecoder endless;
    const PictureDecoders decoders{&endless, &endless};
    file_.decoders = &decoders;
    auto maker = NewMaker();
    maker->Request(Name("progressive.jpg"), kPixelFormat16Bit);
    ASSERT_TRUE(endless.WaitUntilStarted(1));
    maker.reset(); // returns once the decode has seen its stop
    EXPECT_EQ(endless.Stopped(), 1);
    window_.RunPosted();
    EXPECT_TRUE(shown_.empty());
}

TEST_F(PreviewMakerTest, NoFileIsOpenedWhileAHoldLives) {
    const auto maker = NewMaker();
    file_.HoldOpening(Name("good.jpg"));
    maker->Request(Name("good.jpg"), kPixelFormat16Bit);
    ASSERT_TRUE(file_.WaitUntilHeld());
    // The hold waits for the file in hand to be closed; a request made meanwhile is made
    // only once the hold ends.
    std::thread loader([&] {
        const PreviewMaker::FileHold hold = maker->HoldFiles();
        file_.Note("held");
        maker->Request(Name("other.jpg"), kPixelFormat18Bit);
        file_.Note("released");
    });
    file_.Release();
    loader.join();

    while (shown_.empty()) {
        ASSERT_TRUE(window_.WaitForTask());
        window_.RunPosted();
    }
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(Same(shown_[0].picture, Expected("other.jpg", kPixelFormat18Bit)));
    EXPECT_EQ(file_.Events(), (std::vector<std::string>{"open good.jpg", "close", "held",
                                                        "released", "open other.jpg", "close"}));
}

TEST_F(PreviewMakerTest, TheLastOfManyThreadsRequestsIsTheOneShown) {
    const auto maker = NewMaker();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const char* names[] = {"good.jpg", "notes.txt", "other.jpg", "progressive.jpg"};
            for (int i = 0; i < 25; ++i)
                maker->Request(Name(names[(t + i) % 4]),
                               i % 2 ? kPixelFormat16Bit : kPixelFormat18Bit);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    maker->Request(Name("other.jpg"), kPixelFormat18Bit);
    while (shown_.empty()) {
        ASSERT_TRUE(window_.WaitForTask());
        window_.RunPosted();
    }
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(Same(shown_[0].picture, Expected("other.jpg", kPixelFormat18Bit)));
}

} // namespace
} // namespace glintwell
