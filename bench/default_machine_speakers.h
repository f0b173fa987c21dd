// The library started on the default simulated machine with its lists built, and render:0
// (the speakers) ready for PropertyControl: what the endpoint-volume and trace benchmarks
// measure on. Started when made, torn down (with the machine's notifications delivered)
// when it goes.
#pragma once
#include "kovra.h"
#include "sim/machine/default_machine.h"
#include "sim/machine/faults.h"
#include "sim/machine/machine.h"
#include "sim/windows/com.h"

class DefaultMachineSpeakers {
public:
    DefaultMachineSpeakers()
    {
        sim::FaultPlan::Reset();
        sim::RegisterDefaultClasses();
        sim::BuildDefaultMachine(sim::Machine::Current());
        KovraInit();
        CreateDeviceList();
        GetDeviceById(0, 0, &device_);
    }
    ~DefaultMachineSpeakers()
    {
        KovraUnInit();
        sim::Machine::Current().Flush();
    }
    DefaultMachineSpeakers(const DefaultMachineSpeakers&) = delete;
    DefaultMachineSpeakers& operator=(const DefaultMachineSpeakers&) = delete;

    const tDeviceIdentifier& Device() const { return device_; }

private:
    tDeviceIdentifier device_{};
};
