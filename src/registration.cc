/*
 * Carries out the two registration actions: each works out the running executable's absolute path,
 * makes sure there is a registrar, hands it the path, and prints a confirmation last. TRY returns
 * early on the first error, so the confirmation appears only once the registrar has succeeded.
 */
#include "registration.h"

#include <string>

namespace dth {

namespace {

// Only a build without a registrar gets here; main always supplies one.
Status needRegistrar(const App& app) {
  if (app.registrar == nullptr)
    return failure("registering handlers is not supported on this system");
  return {};
}

void confirm(App& app, const char* line) {
  std::fputs(line, app.out);
  std::fflush(app.out);
}

}  // namespace

Status registerAction(App& app) {
  TRY_ASSIGN(std::string exe, executablePath(app.startup));
  TRY(needRegistrar(app));
  TRY(app.registrar->registerHandlers(exe));
  confirm(app, "Registered .lumamap files and lumatune:// links for this user.\n");
  return {};
}

Status unregisterAction(App& app) {
  TRY_ASSIGN(std::string exe, executablePath(app.startup));
  TRY(needRegistrar(app));
  TRY(app.registrar->unregisterHandlers(exe));
  confirm(app, "Removed the .lumamap and lumatune:// registrations.\n");
  return {};
}

}  // namespace dth
