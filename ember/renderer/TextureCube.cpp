/*
 * Builds a GL cube map from six image files. init decodes every face, converts each to plain RGB
 * or RGBA bytes, uploads them into a new texture, and only then replaces the previous handle. The
 * handle is tied to the context it was made in, so a GL context must be current when init runs.
 */
#include "ember/renderer/TextureCube.h"

#include <GLES2/gl2.h>

#include <new>

#include "ember/platform/FileUtils.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/GLStateCache.h"

namespace ember {

namespace {

// The caller owns the returned image and must release it. A null result means the path did not
// resolve or the file did not decode.
Image* loadFaceImage(const std::string& path) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) return nullptr;
    auto* image = new (std::nothrow) Image();
    if (image && !image->initWithImageFile(fullPath)) {
        // A face that did not decode stays empty rather than reading a half-made image.
        image->release();
        return nullptr;
    }
    return image;
}

// The pixels of one face as RGBA or RGB bytes; *pixels is a new[] buffer when it had to be
// converted. Gray images are widened so that GL never reads past the image's own buffer.
bool getFaceData(Image* image, GLenum* format, unsigned char** pixels) {
    using PF = Texture2D::PixelFormat;
    PF target;
    if (image->hasAlpha()) {
        target = PF::RGBA8888;
        *format = GL_RGBA;
    } else if (image->getBitPerPixel() >= 8) {
        target = PF::RGB888;
        *format = GL_RGB;
    } else {
        return false;
    }
    ssize_t length = 0;
    // If the image is already in the target format, *pixels is the image's own buffer. It must not
    // be deleted then, which is why its address is compared with getData() before each delete.
    const PF produced = Texture2D::convertDataToFormat(image->getData(), image->getDataLen(), image->getRenderFormat(),
                                                       target, pixels, &length);
    // A conversion that is not supported shows up as a different returned format; its buffer is
    // freed here, so the caller has nothing to clean up.
    if (produced == target) return true;
    if (*pixels != image->getData()) delete[] * pixels;
    *pixels = nullptr;
    return false;
}

} // namespace

// The cube is autoreleased, so the caller must retain it to keep it.
TextureCube* TextureCube::create(const std::string& positive_x, const std::string& negative_x,
                                 const std::string& positive_y, const std::string& negative_y,
                                 const std::string& positive_z, const std::string& negative_z) {
    auto* texture = new (std::nothrow) TextureCube();
    if (!texture) return nullptr;
    texture->init(positive_x, negative_x, positive_y, negative_y, positive_z, negative_z);
    texture->autorelease();
    return texture;
}

TextureCube::TextureCube() { _imgPath.resize(6); }

TextureCube::~TextureCube() = default;

bool TextureCube::init(const std::string& positive_x, const std::string& negative_x, const std::string& positive_y,
                       const std::string& negative_y, const std::string& positive_z, const std::string& negative_z) {
    // This order matches GL's face constants, which follow each other from POSITIVE_X, so index 3
    // is the negative y face.
    _imgPath = {positive_x, negative_x, positive_y, negative_y, positive_z, negative_z};

    Image* images[6];
    for (int i = 0; i < 6; ++i) images[i] = loadFaceImage(_imgPath[i]);

    GLuint handle = 0;
    glGenTextures(1, &handle);
    glStateBindTextureN(0, handle, GL_TEXTURE_CUBE_MAP);
    for (int i = 0; i < 6; ++i) {
        Image* image = images[i];
        GLenum format = GL_RGBA;
        unsigned char* pixels = nullptr;
        // A face that is missing, compressed or not convertible is skipped and gets no storage.
        if (!image || image->isCompressed() || !getFaceData(image, &format, &pixels)) continue;
        // Rows of RGB faces are tightly packed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // With alignment 1, an RGB row 5 pixels wide is read as its 15 bytes; GL's default of 4
        // would step 16 bytes per row and skew the face.
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, static_cast<GLint>(format), image->getWidth(),
                     image->getHeight(), 0, format, GL_UNSIGNED_BYTE, pixels);
        // GL has copied the pixels by now, so a converted buffer can go.
        if (pixels != image->getData()) delete[] pixels;
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Clamping keeps filtering at a face's border from picking up texels of its opposite edge.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    if (getName()) glStateDeleteTexture(_name);
    _name = handle;
    _context.markCurrent();
    glStateBindTextureN(0, 0, GL_TEXTURE_CUBE_MAP);
    for (Image* image : images) {
        if (image) image->release();
    }
    return true;
}

// Has no effect while there is no usable texture. It leaves no cube map bound on unit 0, whatever
// was bound there before.
void TextureCube::setTexParameters(const TexParams& texParams) {
    if (getName() == 0) return;
    glStateBindTextureN(0, _name, GL_TEXTURE_CUBE_MAP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(texParams.minFilter));
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(texParams.magFilter));
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, static_cast<GLint>(texParams.wrapS));
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, static_cast<GLint>(texParams.wrapT));
    glStateBindTextureN(0, 0, GL_TEXTURE_CUBE_MAP);
}

} // namespace ember
