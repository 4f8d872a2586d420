// The preview maker's worker thread and the hand-over of its newest preview to the window.

#include "PreviewMaker.h"

#include <new>
#include <utility>

namespace glintwell {

PreviewMaker::PreviewMaker(PictureFile& file, Post post,
                           std::function<void(const PreviewPicture&)> show)
    : file_(file), post_(std::move(post)), showing_(std::make_shared<Showing>()) {
    showing_->show = std::move(show);
    worker_ = std::thread([this] { Work(); });
}

PreviewMaker::~PreviewMaker() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        pending_.reset();
        stopMaking_.Request();
    }
    wake_.notify_one();
    worker_.join();
    // A task already posted waits here while its `show` runs, and does nothing afterwards.
    const std::lock_guard<std::recursive_mutex> lock(showing_->mutex);
    showing_->ended = true;
}

void PreviewMaker::Request(const std::string& fileName, std::uint32_t pixelFormat,
                           const FitChoice& choice) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const std::uint64_t number = ++requests_;
        // From now on no preview of an older request is shown; numbers grow under the lock,
        // so `newest` only ever grows.
        showing_->newest.store(number);
        pending_ = Job{fileName, pixelFormat, choice, number};
        if (making_)
            stopMaking_.Request();
    }
    wake_.notify_one();
}

PreviewMaker::FileHold PreviewMaker::HoldFiles() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++holds_;
    filesFree_.wait(lock, [this] { return !reading_; });
    return FileHold(*this);
}

PreviewMaker::FileHold::~FileHold() {
    if (maker_ == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> lock(maker_->mutex_);
        --maker_->holds_;
    }
    maker_->wake_.notify_all();
}

void PreviewMaker::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || (pending_.has_value() && holds_ == 0); });
            if (stopping_)
                return;
            job = std::move(*pending_);
            pending_.reset();
            reading_ = true;
            making_ = true;
            stopMaking_.Clear();
        }

        PreviewPicture picture;
        try {
            PictureBytes bytes;
            const char* unread = nullptr;
            {
                // The file is closed again when the reading ends, however it ends.
                struct ReadingEnds {
                    PreviewMaker& maker;
                    ~ReadingEnds() {
                        {
                            const std::lock_guard<std::mutex> lock(maker.mutex_);
                            maker.reading_ = false;
                        }
                        maker.filesFree_.notify_all();
                    }
                } const readingEnds{*this};
                unread =
                    ReadPictureForPreview(file_, job.fileName, BufferAllocator::Default(), bytes);
            }
            if (unread != nullptr)
                picture.reason = unread;
            else
                picture = PreviewOfPictureBytes(bytes.Bytes(), job.pixelFormat,
                                                BufferAllocator::Default(), file_.Decoders(),
                                                job.choice, &stopMaking_);
        } catch (const std::bad_alloc&) {
            picture = PreviewPicture();
            picture.reason = kPreviewNoMemoryForImage;
        }

        {
            // A newer request already waits, or the maker is ending: this one is not shown.
            const std::lock_guard<std::mutex> lock(mutex_);
            making_ = false;
            if (stopping_ || job.number != requests_)
                continue;
        }
        Deliver(job.number, std::move(picture));
    }
}

void PreviewMaker::Deliver(std::uint64_t number, PreviewPicture picture) {
    auto shown = std::make_shared<const PreviewPicture>(std::move(picture));
    post_([showing = showing_, number, shown] {
        const std::lock_guard<std::recursive_mutex> lock(showing->mutex);
        if (!showing->ended && number == showing->newest.load() && showing->show)
            showing->show(*shown);
    });
}

} // namespace glintwell
