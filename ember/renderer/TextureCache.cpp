/*
 * Keeps one texture per key and holds a reference to each until it is removed. A synchronous load
 * decodes and uploads within the call. An asynchronous one passes a request through _requestQueue
 * to the loader thread, which decodes it and puts it in _responseQueue; addImageAsyncCallBack then
 * makes the texture and runs the callback on the main thread. Each of those two queues has its own
 * mutex, while the texture map, _asyncStructQueue and the request count are used without a lock
 * and so belong to the main thread.
 */
#include "ember/renderer/TextureCache.h"

#include <cstdio>
#include <new>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/Log.h"
#include "ember/platform/NinePatchImageParser.h"
#include "ember/core/Scheduler.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Texture2D.h"

namespace ember {

namespace {
TextureCache* s_currentTextureCache = nullptr;
} // namespace

// Runs the engine bootstrap when no cache is set, then returns whatever setCurrent has stored by
// that time, which may be null.
TextureCache* TextureCache::getCurrent() {
    if (!s_currentTextureCache) runEngineBootstrap();
    return s_currentTextureCache;
}

void TextureCache::setCurrent(TextureCache* instance) { s_currentTextureCache = instance; }

// The loader thread reads this without a lock, so change it only while no asynchronous load is
// running.
std::string TextureCache::s_etc1AlphaFileSuffix = "@alpha";

// The pixel format is read when the request is made, so a later change of the default does not
// affect requests already waiting.
TextureCache::AsyncStruct::AsyncStruct(const std::string& fn, const std::function<void(Texture2D*)>& f,
                                       const std::string& key)
    : filename(fn),
      callback(f),
      callbackKey(key),
      image(new Image()),
      imageAlpha(new Image()),
      pixelFormat(static_cast<int>(Texture2D::getDefaultAlphaPixelFormat())) {}

TextureCache::AsyncStruct::~AsyncStruct() {
    image->release();
    imageAlpha->release();
}

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() {
    // The loader must have ended before any request is deleted, since it may still be decoding
    // into one.
    waitForQuit();
    // The pump must not outlive the cache it finishes requests for.
    if (_asyncRefCount > 0) {
        Scheduler::getCurrent()->unschedule(EMBER_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), this);
    }
    // _asyncStructQueue lists every unfinished request, and the other two queues hold the same
    // pointers, so deleting through this one frees each once. Their callbacks are not run.
    for (AsyncStruct* request : _asyncStructQueue) delete request;
    _asyncStructQueue.clear();
    removeAllTextures();
}

std::string TextureCache::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof(text), "<TextureCache | Number of textures = %d>", static_cast<int>(_textures.size()));
    return text;
}

// The returned texture belongs to the cache; a caller that needs it after its removal must retain
// it.
Texture2D* TextureCache::addImage(const std::string& path) {
    const std::string fullpath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullpath.empty()) {
        if (!path.empty()) logFileFault(path, "TextureCache: %s: no such picture; it is left out", path.c_str());
        return nullptr;
    }
    // The lookup uses the resolved path, so different names that resolve to the same file share
    // one texture.
    auto it = _textures.find(fullpath);
    if (it != _textures.end()) return it->second;

    Texture2D* texture = nullptr;
    auto* image = new (std::nothrow) Image();
    if (image && image->initWithImageFile(fullpath)) {
        texture = new (std::nothrow) Texture2D();
        if (texture && texture->initWithImage(image)) {
            // The map takes over the reference from new, which is why there is no retain here.
            _textures.emplace(fullpath, texture);
            // With the suffix "@alpha", the alpha file of "ui/a.pkm" is "ui/a.pkm@alpha". If it is
            // absent or does not decode, the colour texture is still cached and returned.
            const std::string alphaPath = path + s_etc1AlphaFileSuffix;
            if (image->getFileType() == Image::Format::ETC && !s_etc1AlphaFileSuffix.empty() &&
                FileUtils::getInstance()->isFileExist(alphaPath)) {
                auto* alphaImage = new (std::nothrow) Image();
                if (alphaImage && alphaImage->initWithImageFile(alphaPath)) {
                    auto* alphaTexture = new (std::nothrow) Texture2D();
                    if (alphaTexture && alphaTexture->initWithImage(alphaImage)) texture->setAlphaTexture(alphaTexture);
                    safeRelease(alphaTexture);
                }
                safeRelease(alphaImage);
            }
            parseNinePatchImage(image, texture, path);
        } else {
            safeRelease(texture);
        }
    }
    safeRelease(image);
    return texture;
}

// The key is used as given, without path lookup. If it is already taken, the cached texture is
// returned and the image is ignored.
Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
    if (!image) return nullptr;
    auto it = _textures.find(key);
    if (it != _textures.end()) return it->second;
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return nullptr;
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    _textures.emplace(key, texture);
    return texture;
}

void TextureCache::addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback) {
    addImageAsync(path, callback, path);
}

// A cached texture or a missing file is answered at once, before this returns; other requests are
// answered later by the pump. Callers must be ready for both orders, and for a null texture.
void TextureCache::addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback,
                                 const std::string& callbackKey) {
    const std::string fullpath = FileUtils::getInstance()->fullPathForFilename(path);
    auto it = _textures.find(fullpath);
    if (!fullpath.empty() && it != _textures.end()) {
        if (callback) callback(it->second);
        return;
    }
    if (fullpath.empty() || !FileUtils::getInstance()->isFileExist(fullpath)) {
        if (callback) callback(nullptr);
        return;
    }

    if (!_loadingThread) {
        // The flag may still be set from an earlier waitForQuit, and the new thread would quit as
        // soon as its queue was empty. No loader exists at this point, so no lock is needed.
        _needQuit = false;
        _loadingThread = new std::thread(&TextureCache::loadImage, this);
    }
    // Only the first outstanding request schedules the pump, which unschedules itself when the
    // count is back to zero.
    if (_asyncRefCount == 0) {
        Scheduler::getCurrent()->scheduleForever(EMBER_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), this, 0,
                                                 false);
    }
    ++_asyncRefCount;

    auto* request = new AsyncStruct(fullpath, callback, callbackKey);
    // Both queues get requests in the same order, which the pump relies on when it takes the
    // oldest one off this queue.
    _asyncStructQueue.push_back(request);
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _requestQueue.push_back(request);
    }
    // Notifying after the lock is released lets the loader take the mutex as soon as it wakes.
    _sleepCondition.notify_one();
}

// Clears the callback of every waiting request with this key. The load itself goes on and its
// texture is still cached. Without an explicit key, the key is the path as passed in, not the full
// path.
void TextureCache::unbindImageAsync(const std::string& callbackKey) {
    for (AsyncStruct* request : _asyncStructQueue) {
        if (request->callbackKey == callbackKey) request->callback = nullptr;
    }
}

void TextureCache::unbindAllImageAsync() {
    for (AsyncStruct* request : _asyncStructQueue) request->callback = nullptr;
}

// Loader thread: decodes and tests files only; textures are made on the main thread.
void TextureCache::loadImage() {
    for (;;) {
        AsyncStruct* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(_requestMutex);
            if (_requestQueue.empty()) {
                // Quitting is considered only when the queue is empty, so requests already queued
                // are still decoded. After a wait the loop tests everything again, which makes a
                // spurious wakeup harmless.
                if (_needQuit) return;
                _sleepCondition.wait(lock);
                continue;
            }
            request = _requestQueue.front();
            _requestQueue.pop_front();
        }

        // Decoding runs without a lock, so the main thread can queue more requests meanwhile.
        request->loadSuccess = request->image->initWithFullPath(request->filename);
        if (request->loadSuccess && request->image->getFileType() == Image::Format::ETC &&
            !s_etc1AlphaFileSuffix.empty()) {
            const std::string alphaFile = request->filename + s_etc1AlphaFileSuffix;
            // The result is not kept; the pump tells success by whether imageAlpha has data.
            if (FileUtils::getInstance()->isFileExist(alphaFile)) request->imageAlpha->initWithFullPath(alphaFile);
        }

        std::lock_guard<std::mutex> lock(_responseMutex);
        _responseQueue.push_back(request);
    }
}

// Handles every answer that is ready in one call. The lock covers only the removal from the queue,
// so the loader is not held up by uploads or callbacks.
void TextureCache::addImageAsyncCallBack(float) {
    for (;;) {
        AsyncStruct* request = nullptr;
        {
            std::lock_guard<std::mutex> lock(_responseMutex);
            if (_responseQueue.empty()) break;
            request = _responseQueue.front();
            _responseQueue.pop_front();
        }
        // One loader answers in request order, so the oldest request is this one.
        if (!_asyncStructQueue.empty()) _asyncStructQueue.pop_front();

        Texture2D* texture = nullptr;
        // The same file may be requested twice before the first load is done. The second answer
        // then finds the texture here, and its own decoded image is dropped.
        auto it = _textures.find(request->filename);
        if (it != _textures.end()) {
            texture = it->second;
        } else if (request->loadSuccess) {
            const auto format = static_cast<Texture2D::PixelFormat>(request->pixelFormat);
            texture = new (std::nothrow) Texture2D();
            if (texture && texture->initWithImage(request->image, format)) {
                parseNinePatchImage(request->image, texture, request->filename);
                _textures.emplace(request->filename, texture);
                if (request->image->getFileType() == Image::Format::ETC && request->imageAlpha->getData()) {
                    auto* alphaTexture = new (std::nothrow) Texture2D();
                    if (alphaTexture && alphaTexture->initWithImage(request->imageAlpha, format)) {
                        texture->setAlphaTexture(alphaTexture);
                    }
                    safeRelease(alphaTexture);
                }
            } else {
                // A texture whose upload failed is neither handed out nor cached.
                safeRelease(texture);
            }
        }

        // The callback gets null if decoding or upload failed. The count is lowered only
        // afterwards, so a callback that starts another load finds it above zero and does not
        // schedule the pump a second time.
        if (request->callback) request->callback(texture);
        delete request;
        --_asyncRefCount;
    }
    if (_asyncRefCount == 0) {
        Scheduler::getCurrent()->unschedule(EMBER_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), this);
    }
}

// Does nothing unless the path marks a nine-patch image. The frame spans the whole image, and the
// insets are stored without a sprite frame.
void TextureCache::parseNinePatchImage(Image* image, Texture2D* texture, const std::string& path) {
    if (!NinePatchImageParser::isNinePatchImage(path)) return;
    const Rect frame(0, 0, static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()));
    NinePatchImageParser parser(image, frame, false);
    texture->addSpriteFrameCapInset(nullptr, parser.parseCapInset());
}

// The exact key is tried first because textures added from an Image can have keys that are not
// paths; after that the key is resolved as a file name.
Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto it = _textures.find(key);
    if (it == _textures.end()) it = _textures.find(FileUtils::getInstance()->fullPathForFilename(key));
    return it == _textures.end() ? nullptr : it->second;
}

// Drops only the cache's reference, so a texture retained elsewhere lives on. A later addImage for
// the same file then makes a second texture.
void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = _textures.find(key);
    if (it == _textures.end()) it = _textures.find(FileUtils::getInstance()->fullPathForFilename(key));
    if (it == _textures.end()) return;
    it->second->release();
    _textures.erase(it);
}

// Requests still being loaded are not cancelled and will add their textures afterwards.
void TextureCache::removeAllTextures() {
    for (auto& entry : _textures) entry.second->release();
    _textures.clear();
}

// Searches the whole map and returns the key, which is a file path only for textures loaded from
// files. An unknown texture gives an empty string.
std::string TextureCache::getTextureFilePath(Texture2D* texture) const {
    for (const auto& entry : _textures) {
        if (entry.second == texture) return entry.first;
    }
    return "";
}

std::string TextureCache::getCachedTextureInfo() const {
    std::string info;
    unsigned long totalBytes = 0;
    char line[4096];
    for (const auto& entry : _textures) {
        Texture2D* texture = entry.second;
        const unsigned int bpp = texture->getBitsPerPixelForFormat();
        // A 1024 x 1024 texture at 32 bits per pixel counts as 4194304 bytes, printed as 4096 KB.
        // Mipmap levels and separate alpha textures are not included.
        const unsigned long bytes = static_cast<unsigned long>(texture->getPixelsWide()) *
                                    static_cast<unsigned long>(texture->getPixelsHigh()) * bpp / 8;
        totalBytes += bytes;
        std::snprintf(line, 4095, "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n", entry.first.c_str(),
                      static_cast<unsigned long>(texture->getReferenceCount()),
                      static_cast<unsigned long>(texture->getName()),
                      static_cast<unsigned long>(texture->getPixelsWide()),
                      static_cast<unsigned long>(texture->getPixelsHigh()), static_cast<long>(bpp), bytes / 1024);
        info += line;
    }
    std::snprintf(line, 4095, "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                  static_cast<long>(_textures.size()), totalBytes / 1024, totalBytes / (1024.0 * 1024.0));
    info += line;
    return info;
}

// Blocks until the queued requests are decoded. Their answers stay in _responseQueue for the pump.
// It can be called with no loader running, and a later addImageAsync starts a new one.
void TextureCache::waitForQuit() {
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        // Set under the mutex the loader holds while it tests the flag, so the wakeup cannot fall
        // between that test and its wait.
        _needQuit = true;
    }
    _sleepCondition.notify_one();
    if (_loadingThread) {
        if (_loadingThread->joinable()) _loadingThread->join();
        delete _loadingThread;
        _loadingThread = nullptr;
    }
}

} // namespace ember
