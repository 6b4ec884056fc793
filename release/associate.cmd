@echo off
rem Opens .bik movies with the Lumerin.exe beside this script, for the current user only (no
rem administrator rights). unassociate.cmd removes what this writes.
setlocal DisableDelayedExpansion
set "exe=%~dp0Lumerin.exe"
set "ext=HKCU\Software\Classes\.bik"
set "type=HKCU\Software\Classes\Lumerin.bik"
rem The folder's name is only ever expanded late, so no character in it can start a command.
setlocal EnableDelayedExpansion
if not exist "!exe!" (
    echo Lumerin.exe is not beside this script: "!exe!"
    exit /b 1
)
set created=
reg query "%ext%" >nul 2>&1 || set created=1
reg add "%type%" /ve /d "Bink movie" /f >nul
if errorlevel 1 goto failed
reg add "%type%\DefaultIcon" /ve /d "\"!exe!\",0" /f >nul
if errorlevel 1 goto failed
reg add "%type%\shell\open\command" /ve /d "\"!exe!\" \"%%1\"" /f >nul
if errorlevel 1 goto failed
rem Lets unassociate.cmd remove the .bik key too when this made it.
if not defined created goto written
reg add "%type%" /v CreatedExtensionKey /t REG_DWORD /d 1 /f >nul
if errorlevel 1 goto failed
:written
reg add "%ext%" /ve /d Lumerin.bik /f >nul
if errorlevel 1 goto failed
echo Wrote %type% with the open command:
echo     "!exe!" "%%1"
echo Set the default of %ext% to Lumerin.bik: .bik movies now open in Lumerin.
exit /b 0

:failed
echo Could not write to the registry; nothing more was changed.
exit /b 1
