#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "ember/core/Ref.h"

namespace ember {

class Image;
class Texture2D;

// Textures by key (normally the file's full path), each decoded and uploaded once; owned
// by the director. Files can also be decoded on a loader thread and finished on the main
// thread by a per-frame pump. Public functions are for the main thread.
class TextureCache : public Ref {
public:
    // The texture cache of the running engine (the director's).
    static TextureCache* getCurrent();
    static void setCurrent(TextureCache* instance);

    // Appended to an image's path to name the file holding its separate alpha channel.
    static std::string s_etc1AlphaFileSuffix;

    TextureCache();
    ~TextureCache() override;

    virtual std::string getDescription() const;

    Texture2D* addImage(const std::string& filepath);
    Texture2D* addImage(Image* image, const std::string& key);
    virtual void addImageAsync(const std::string& filepath, const std::function<void(Texture2D*)>& callback);
    void addImageAsync(const std::string& filepath, const std::function<void(Texture2D*)>& callback,
                       const std::string& callbackKey);
    virtual void unbindImageAsync(const std::string& callbackKey);
    virtual void unbindAllImageAsync();

    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    std::string getTextureFilePath(Texture2D* texture) const;
    std::string getCachedTextureInfo() const;
    size_t getTextureCount() const { return _textures.size(); }

    // Stops the loader thread, if one was started, and waits for it.
    void waitForQuit();

protected:
    struct AsyncStruct {
        AsyncStruct(const std::string& fn, const std::function<void(Texture2D*)>& f, const std::string& key);
        ~AsyncStruct();

        std::string filename;
        std::function<void(Texture2D*)> callback;
        std::string callbackKey;
        Image* image;
        Image* imageAlpha;
        int pixelFormat;
        bool loadSuccess = false;
    };

    void loadImage();
    void addImageAsyncCallBack(float dt);
    void parseNinePatchImage(Image* image, Texture2D* texture, const std::string& path);

    std::thread* _loadingThread = nullptr;
    std::deque<AsyncStruct*> _asyncStructQueue;
    std::deque<AsyncStruct*> _requestQueue;
    std::deque<AsyncStruct*> _responseQueue;
    std::mutex _requestMutex;
    std::mutex _responseMutex;
    std::condition_variable _sleepCondition;
    bool _needQuit = false;
    int _asyncRefCount = 0;
    std::unordered_map<std::string, Texture2D*> _textures;
};

} // namespace ember
