#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "FitChoice.h"
#include "PictureFile.h"
#include "PreviewPicture.h"
#include "StopRequest.h"

namespace glintwell {

// Makes previews for a window off the window's thread. The window asks for the preview of
// a file name in a pixel format (kPixelFormat16Bit or kPixelFormat18Bit) as often as it
// likes; one worker thread makes them one at a time, a request that a newer one replaced
// before its turn is dropped, a preview being made when a newer request comes is stopped
// (its picture's decoding ends within a row or a scan), and only the newest request's
// preview is shown: `show` runs
// on the window's thread through `post`, never for a request that a newer one has
// replaced by then, and never once the maker is destroyed.
//
// `file` is used only on the worker thread; it must outlive the maker and nothing else may
// use it meanwhile. `post` is called from the worker thread and must hand its task to the
// window's thread without waiting for it to run (the window's thread may be waiting for
// the worker in the destructor); a task may also never run, or run after the maker is
// gone, and then does nothing.
class PreviewMaker {
public:
    using Post = std::function<void(std::function<void()>)>; // runs a task on the window's thread

    PreviewMaker(PictureFile& file, Post post, std::function<void(const PreviewPicture&)> show);
    // Stops the preview in hand (its decoding ends within a row or a scan; the reading of
    // a file is finished) and the worker. No `show` runs after it returns.
    ~PreviewMaker();
    PreviewMaker(const PreviewMaker&) = delete;
    PreviewMaker& operator=(const PreviewMaker&) = delete;

    // Asks for the preview of `fileName` in `pixelFormat`, laid on the screen as `choice`
    // says, from any thread; it replaces every earlier request, and stops the making of an
    // earlier one under way.
    void Request(const std::string& fileName, std::uint32_t pixelFormat,
                 const FitChoice& choice = {});

    // While a FileHold lives, the worker opens no picture file (requests are still taken,
    // and made once the last hold ends). A Load takes one for its run: the Load opens its
    // picture allowing no one else in, so a preview reading the same file at that moment
    // would make it fail. It must end before the maker is destroyed.
    class FileHold {
    public:
        FileHold(FileHold&& other) noexcept : maker_(other.maker_) { other.maker_ = nullptr; }
        FileHold& operator=(FileHold&&) = delete;
        ~FileHold();

    private:
        friend class PreviewMaker;
        explicit FileHold(PreviewMaker& maker) : maker_(&maker) {}
        PreviewMaker* maker_;
    };
    // Returns once the worker has closed the file it may be reading (waiting at most for
    // the rest of one file's reading, never for a conversion), from any thread but the
    // worker's.
    [[nodiscard]] FileHold HoldFiles();

private:
    struct Job {
        std::string fileName;
        std::uint32_t pixelFormat = 0;
        FitChoice choice;
        std::uint64_t number = 0;
    };
    // What the tasks handed to `post` share with the maker, so that they can outlive it.
    struct Showing {
        std::recursive_mutex mutex; // held while `show` runs, which may even end the maker
        bool ended = false;
        std::atomic<std::uint64_t> newest{0}; // number of the newest request
        std::function<void(const PreviewPicture&)> show;
    };

    void Work();
    void Deliver(std::uint64_t number, PreviewPicture picture);

    PictureFile& file_;
    Post post_;
    std::shared_ptr<Showing> showing_;

    std::mutex mutex_;                  // guards the fields below
    std::condition_variable wake_;      // the worker waits on it for work
    std::condition_variable filesFree_; // HoldFiles waits on it for the file to be closed
    std::optional<Job> pending_;
    std::uint64_t requests_ = 0;
    unsigned holds_ = 0;   // FileHolds alive
    bool reading_ = false; // the worker is opening or reading a picture file
    bool making_ = false;  // the worker is making a preview
    bool stopping_ = false;
    // Stops the preview being made; cleared only when the worker takes the next request.
    StopRequest stopMaking_;

    std::thread worker_; // last: started once everything above is ready
};

} // namespace glintwell
