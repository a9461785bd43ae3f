/*
 * Wraps GLSL shaders and programs in objects that each own one GL handle. A TGLShader is compiled,
 * attached to a TGLShaderProgram and linked; the program is then bound and given its uniforms by
 * name. GL writes a uniform to the program in use, not to the one whose location was asked for, so
 * BIND must come before the setters. DISPOSE gives the handle back.
 */
#include "render/gl/oglShaderProgram.h"

#include "render/gl/OGLUTILS.h"
#include "render/gl/oglBinding.h"

namespace sp {

namespace {

constexpr GLenum KSHADERTYPEMAP[2] = {GL_FRAGMENT_SHADER_ARB, GL_VERTEX_SHADER_ARB};

// Serves shaders and programs alike, since both are ARB objects queried through the same calls.
// The result is empty when the driver holds no log.
std::string GETINFOLOG(uint32_t handle) {
  GLint length = 0;
  GL.GetObjectParameterivARB(handle, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length <= 0) return {};
  std::string log(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  GL.GetInfoLogARB(handle, length, &written, log.data());
  // length counts the closing null and written does not: a log of 10 characters has length 11 and
  // written 10, so the resize drops the null.
  log.resize(static_cast<size_t>(written));
  return log;
}

}  // namespace

TGLShader::TGLShader(TShaderType kind) {
  // Each kind other than ST_VERTEX becomes a fragment shader.
  GLenum type = KSHADERTYPEMAP[kind == ST_VERTEX ? 1 : 0];
  Handle = GL.CreateShaderObjectARB(type);
  LOGGLERROR("glCreateShaderObjectARB");
  SP_ASSERT(Handle != 0, "oglShaderProgram");
}

bool TGLShader::COMPILE(const std::string& source) {
  const GLcharARB* text = source.c_str();
  // Null lengths make GL read the text up to its terminating null.
  GL.ShaderSourceARB(Handle, 1, &text, nullptr);
  GL.CompileShaderARB(Handle);
  GLint status = 0;
  GL.GetObjectParameterivARB(Handle, GL_OBJECT_COMPILE_STATUS_ARB, &status);
  LOGGLERROR("glCompileShaderARB");
  Compiled = status == 1;
  return Compiled;
}

std::string TGLShader::LOG() { return GETINFOLOG(Handle); }

void TGLShader::DISPOSE() {
  // A shader still attached to a program is only marked here; GL frees it when the program lets
  // go.
  if (Handle) GL.DeleteObjectARB(Handle);
  LOGGLERROR("glDeleteObjectARB");
  TRefObject::DISPOSE();
}

TGLShaderProgram::TGLShaderProgram() {
  Handle = GL.CreateProgramObjectARB();
  LOGGLERROR("glCreateProgramObjectARB");
  SP_ASSERT(Handle != 0, "oglShaderProgram");
}

void TGLShaderProgram::ADDSHADER(TGLShader* shader) {
  if (!SP_ASSERT(shader != nullptr, "oglShaderProgram")) return;
  GL.AttachObjectARB(Handle, shader->GETHANDLE());
  LOGGLERROR("glAttachObjectARB");
}

bool TGLShaderProgram::LINK() {
  GL.LinkProgramARB(Handle);
  GLint status = 0;
  GL.GetObjectParameterivARB(Handle, GL_OBJECT_LINK_STATUS_ARB, &status);
  LOGGLERROR("glLinkProgramARB");
  Linked = status == 1;
  return Linked;
}

void TGLShaderProgram::BIND() {
  GL.UseProgramObjectARB(Handle);
  LOGGLERROR("glUseProgramObjectARB");
}

void TGLShaderProgram::UNBIND() {
  GL.UseProgramObjectARB(0);
  LOGGLERROR("glUseProgramObjectARB(0)");
}

int32_t TGLShaderProgram::GETUNIFORMLOCATION(const std::string& name) {
  GLint location = GL.GetUniformLocationARB(Handle, name.c_str());
  LOGGLERROR("glGetUniformLocationARB");
  return location;
}

bool TGLShaderProgram::SETUNIFORM1I(const std::string& name, int32_t value) {
  int32_t location = GETUNIFORMLOCATION(name);
  // A uniform the linker dropped because nothing uses it also answers -1.
  if (location == -1) return false;
  GL.Uniform1iARB(location, value);
  LOGGLERROR("glUniform1iARB");
  return true;
}

bool TGLShaderProgram::SETUNIFORMFV(const std::string& name, int32_t components,
                                    const float* values, int32_t count) {
  // count is in vectors, not floats: 3 components with count 2 read six floats from values.
  int32_t location = GETUNIFORMLOCATION(name);
  if (location == -1) return false;
  switch (components) {
    case 1:
      GL.Uniform1fvARB(location, count, values);
      break;
    case 2:
      GL.Uniform2fvARB(location, count, values);
      break;
    case 3:
      GL.Uniform3fvARB(location, count, values);
      break;
    default:
      GL.Uniform4fvARB(location, count, values);
      break;
  }
  LOGGLERROR("glUniformfvARB");
  return true;
}

bool TGLShaderProgram::SETUNIFORM1FV(const std::string& name, const float* values, int32_t count) {
  return SETUNIFORMFV(name, 1, values, count);
}
bool TGLShaderProgram::SETUNIFORM2FV(const std::string& name, const float* values, int32_t count) {
  return SETUNIFORMFV(name, 2, values, count);
}
bool TGLShaderProgram::SETUNIFORM3FV(const std::string& name, const float* values, int32_t count) {
  return SETUNIFORMFV(name, 3, values, count);
}
bool TGLShaderProgram::SETUNIFORM4FV(const std::string& name, const float* values, int32_t count) {
  return SETUNIFORMFV(name, 4, values, count);
}

void TGLShaderProgram::DISPOSE() {
  if (Handle) GL.DeleteObjectARB(Handle);
  LOGGLERROR("glDeleteObjectARB");
  TRefObject::DISPOSE();
}

}  // namespace sp
