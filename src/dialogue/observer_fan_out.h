// Several parts of a front end observe one dialogue (the readings, the
// status line): the session takes one observer, this passes each event on to all.
#pragma once

#include <string>
#include <vector>

#include "dialogue/observer.h"

namespace vpdiag {

class ObserverFanOut : public DialogueObserver {
  public:
    // Before the port opens only: the link thread walks the list unlocked.
    void Add(DialogueObserver* observer) {
        if (observer && observer != this) observers_.push_back(observer);
    }

    void Linked() override {
        for (DialogueObserver* o : observers_) o->Linked();
    }
    void IdentificationField(IdentNumber field, const std::string& text) override {
        for (DialogueObserver* o : observers_) o->IdentificationField(field, text);
    }
    void IdentificationComplete() override {
        for (DialogueObserver* o : observers_) o->IdentificationComplete();
    }
    void FaultsRead(const FaultRecords& answer) override {
        for (DialogueObserver* o : observers_) o->FaultsRead(answer);
    }
    void FaultsCleared() override {
        for (DialogueObserver* o : observers_) o->FaultsCleared();
    }
    void BlockSent() override {
        for (DialogueObserver* o : observers_) o->BlockSent();
    }
    void EchoMissing() override {
        for (DialogueObserver* o : observers_) o->EchoMissing();
    }
    void ComplementWrong() override {
        for (DialogueObserver* o : observers_) o->ComplementWrong();
    }

  private:
    std::vector<DialogueObserver*> observers_;
};

}  // namespace vpdiag
