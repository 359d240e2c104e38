#include "platform/LanguageModel.hpp"

#include "platform/LocalModel.hpp"

#include <mutex>

namespace platform::llm {

namespace {

std::mutex gMutex;
std::shared_ptr<Model> gModel;  // null: the platform's own, the local model server

std::shared_ptr<Model> current() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gModel ? gModel : local::serverModel();
}

}  // namespace

bool available() {
  std::shared_ptr<Model> model = current();
  return model != nullptr && model->available();
}

std::unique_ptr<Session> makeSession(const std::string& instructions, std::vector<Tool> tools) {
  // The model answers for its own availability: asking it apart first would
  // cost the model server a second request.
  return current()->makeSession(instructions, std::move(tools));
}

void setModelForTests(std::shared_ptr<Model> model) {
  std::lock_guard<std::mutex> lock(gMutex);
  gModel = std::move(model);
}

}  // namespace platform::llm
