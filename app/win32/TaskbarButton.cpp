#include "app/win32/TaskbarButton.h"

#include <objbase.h>
#include <shobjidl.h>

TaskbarButton::TaskbarButton() = default;

TaskbarButton::~TaskbarButton()
{
    if (m_taskbar)
        m_taskbar->Release();
    if (m_comInitialized)
        CoUninitialize();
}

void TaskbarButton::showProgress(HWND window, corvinel::TaskbarProgress state, unsigned thousandths)
{
    if (!m_asked) {
        m_asked = true;
        m_comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        void* taskbar = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &taskbar))) {
            m_taskbar = static_cast<ITaskbarList3*>(taskbar);
            if (FAILED(m_taskbar->HrInit())) {
                m_taskbar->Release();
                m_taskbar = nullptr;
            }
        }
    }
    if (!m_taskbar || !window)
        return;
    switch (state) {
    case corvinel::TaskbarProgress::None:
        m_taskbar->SetProgressState(window, TBPF_NOPROGRESS);
        return;
    case corvinel::TaskbarProgress::Normal:
        m_taskbar->SetProgressState(window, TBPF_NORMAL);
        break;
    case corvinel::TaskbarProgress::Error:
        m_taskbar->SetProgressState(window, TBPF_ERROR);
        break;
    }
    m_taskbar->SetProgressValue(window, thousandths, 1000);
}
