// GLSL shader and program objects through the ARB shader-object interface: a shader compiled from
// one text, a program linked from shaders, and uniform setters by name.
//
// Threads: any thread on which a context of the program's share group is current.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/SysObj2.h"
#include "render/device/Dev3DCore.h"

namespace sp {

class TGLShader : public TRefObject {
 public:
  explicit TGLShader(TShaderType kind);
  // True when the driver compiled the text.
  bool COMPILE(const std::string& source);
  // The driver's info log of the shader.
  std::string LOG();
  uint32_t GETHANDLE() const { return Handle; }
  bool GETCOMPILED() const { return Compiled; }

 protected:
  void DISPOSE() override;

 private:
  uint32_t Handle = 0;
  bool Compiled = false;
};

class TGLShaderProgram : public TRefObject {
 public:
  TGLShaderProgram();
  void ADDSHADER(TGLShader* shader);
  bool LINK();
  void BIND();
  static void UNBIND();
  // -1 when the program has no such uniform.
  int32_t GETUNIFORMLOCATION(const std::string& name);
  // Each is false, and changes nothing, when the program does not declare the uniform.
  bool SETUNIFORM1I(const std::string& name, int32_t value);
  bool SETUNIFORM1FV(const std::string& name, const float* values, int32_t count);
  bool SETUNIFORM2FV(const std::string& name, const float* values, int32_t count);
  bool SETUNIFORM3FV(const std::string& name, const float* values, int32_t count);
  bool SETUNIFORM4FV(const std::string& name, const float* values, int32_t count);
  uint32_t GETHANDLE() const { return Handle; }
  bool GETLINKED() const { return Linked; }

 protected:
  void DISPOSE() override;

 private:
  bool SETUNIFORMFV(const std::string& name, int32_t components, const float* values,
                    int32_t count);
  uint32_t Handle = 0;
  bool Linked = false;
};

}  // namespace sp
