// Registering the program as the handler of lumatune:// links and .lumamap files.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace dth {

class Registrar {
 public:
  virtual ~Registrar() = default;
  virtual Status registerHandlers(const std::string& executable) = 0;
  virtual Status unregisterHandlers(const std::string& executable) = 0;
  // One to five lines, without line feeds; never fails.
  virtual std::vector<std::string> registrationStatus(const Result<std::string>& executable) = 0;
};

}  // namespace dth
