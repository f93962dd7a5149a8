@echo off
rem Registers the frame-capture component framecapture.dll, which lies beside
rem this script, with COM, so that thumbnailer.exe can create it. Writing the
rem registration needs an administrator. "register.cmd /u" removes it again.
setlocal
set "server=%~dp0framecapture.dll"
if /i "%~1"=="/u" goto unregister

regsvr32 /s "%server%"
if errorlevel 1 goto failed
echo framecapture.dll is registered.
exit /b 0

:unregister
regsvr32 /s /u "%server%"
if errorlevel 1 goto failed
echo framecapture.dll is no longer registered.
exit /b 0

:failed
echo regsvr32 failed. Run this script as an administrator.
exit /b 1
