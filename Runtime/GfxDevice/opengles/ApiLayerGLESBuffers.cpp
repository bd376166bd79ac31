// Buffer storage through the API layer: every call binds through the shadowed BindBuffer so
// that the state cache stays true.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

namespace
{
// A single 32-bit zero that both GL clear calls read as their one GL_R32UI texel and repeat over
// the buffer.
const GLuint kZeroWord = 0;
}

// The bind inside BufferData is what turns the generated name into a buffer object, and it leaves
// the new buffer bound to the target of its kind on return.
GLuint ApiLayerGLES::CreateBuffer(GLESBufferKind kind, GLsizeiptr size, const void* data, GLenum usage)
{
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    BufferData(name, kind, size, data, usage);
    return name;
}

void ApiLayerGLES::BufferData(GLuint name, GLESBufferKind kind, GLsizeiptr size, const void* data, GLenum usage)
{
    BindBuffer(name, kind);
    // BindBuffer maps the kind through ExactKind internally, so the target must be looked up with
    // the same mapping; the raw kind could name a target that does not hold this buffer. The other
    // storage calls repeat this pattern.
    gl.glBufferData(m_Translate->bufferTargets[ExactKind(kind)], size, data, usage);
}

void ApiLayerGLES::BufferSubData(GLuint name, GLESBufferKind kind, GLintptr offset, GLsizeiptr size, const void* data)
{
    BindBuffer(name, kind);
    gl.glBufferSubData(m_Translate->bufferTargets[ExactKind(kind)], offset, size, data);
}

void* ApiLayerGLES::MapRange(GLuint name, GLESBufferKind kind, GLintptr offset, GLsizeiptr size, GLbitfield access)
{
    BindBuffer(name, kind);
    return gl.glMapBufferRange(m_Translate->bufferTargets[ExactKind(kind)], offset, size, access);
}

void ApiLayerGLES::Unmap(GLuint name, GLESBufferKind kind)
{
    BindBuffer(name, kind);
    gl.glUnmapBuffer(m_Translate->bufferTargets[ExactKind(kind)]);
}

void ApiLayerGLES::FlushMappedRange(GLuint name, GLESBufferKind kind, GLintptr offset, GLsizeiptr size)
{
    BindBuffer(name, kind);
    gl.glFlushMappedBufferRange(m_Translate->bufferTargets[ExactKind(kind)], offset, size);
}

void ApiLayerGLES::CopyBufferRange(GLuint source, GLuint destination, GLintptr sourceOffset,
                                   GLintptr destinationOffset, GLsizeiptr size)
{
    BindBuffer(destination, kGLESBufferCopyWrite);
    // The source is checked against its own shadow entry and bound straight to the copy-read
    // target, since the copy needs both buffers bound at once.
    if (!m_Caching || m_Buffers[kGLESBufferCopyRead] != source)
    {
        m_Buffers[kGLESBufferCopyRead] = source;
        gl.glBindBuffer(GL_COPY_READ_BUFFER, source);
    }
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
}

void ApiLayerGLES::ClearBuffer(GLuint name, GLESBufferKind kind)
{
    BindBuffer(name, kind);
    gl.glClearBufferData(m_Translate->bufferTargets[ExactKind(kind)], GL_R32UI, GL_RED, GL_UNSIGNED_INT, &kZeroWord);
}

void ApiLayerGLES::ClearBufferRange(GLuint name, GLESBufferKind kind, GLintptr offset, GLsizeiptr size)
{
    const CapsGLES& caps = m_Caps->gles;
    if (caps.hasClearBuffer)
    {
        BindBuffer(name, kind);
        // GL_R32UI makes the fill unit four bytes, and GL requires offset and size to be multiples
        // of it.
        gl.glClearBufferSubData(m_Translate->bufferTargets[ExactKind(kind)], GL_R32UI, offset, size, GL_RED,
                                GL_UNSIGNED_INT, &kZeroWord);
    }
    else if (caps.hasMapBufferRange)
    {
        // The old contents of the range are discarded, so the driver need not preserve them for a
        // write-only fill.
        void* mapped = MapRange(name, kind, offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (mapped)
        {
            GLuint* words = static_cast<GLuint*>(mapped);
            // The fill goes by whole 32-bit words: a size of 64 gives 16 steps.
            for (GLsizeiptr i = 0; i < size / 4; ++i)
                words[i] = 0;
        }
        Unmap(name, kind);
    }
}
