@echo off
rem Removes what associate.cmd wrote for the current user, and puts back the default that .bik
rem had before.
setlocal DisableDelayedExpansion
set "self=%~f0"
set "called=%~0"
set "ext=HKCU\Software\Classes\.bik"
set "type=HKCU\Software\Classes\Lumerin.bik"
rem Values read from the registry are only ever expanded late, so none can start a command.
setlocal EnableDelayedExpansion
reg query "%type%" >nul 2>&1
if errorlevel 1 goto nothing
set created=
reg query "%type%" /v CreatedExtensionKey >nul 2>&1
if not errorlevel 1 set created=1
set previous=
for /f "tokens=1,2,*" %%a in ('reg query "%type%" /v PreviousDefault 2^>nul') do if /i "%%a"=="PreviousDefault" if "%%b"=="REG_SZ" set "previous=%%c"
rem The default of .bik changes only while it still names Lumerin.bik: a program chosen since
rem then keeps it.
set ours=
for /f "tokens=1,2,3,4,*" %%a in ('reg query "%ext%" /ve 2^>nul') do if /i "%%c"=="Lumerin.bik" if "%%b"=="REG_SZ" set ours=1
for /f "tokens=1,2,3,4,*" %%a in ('reg query "%ext%" /ve 2^>nul') do if /i "%%d"=="Lumerin.bik" if "%%c"=="REG_SZ" set ours=1
set cleared=
if not defined ours goto type
if not defined previous goto clear
reg add "%ext%" /ve /d "!previous!" /f >nul
if not errorlevel 1 echo Put back the previous default of %ext%: !previous!.
goto type
:clear
reg delete "%ext%" /ve /f >nul
if errorlevel 1 goto type
echo Removed the default of %ext% (Lumerin.bik).
set cleared=1
:type
reg delete "%type%" /f >nul
if not errorlevel 1 echo Removed %type%.
rem The .bik key goes too when associate.cmd made it and nothing has been put in it since: reg
rem then lists the key's name alone (and the unset default, under a name in parentheses).
if not defined created goto done
if not defined cleared goto done
set lines=0
for /f "eol=( tokens=*" %%l in ('reg query "%ext%" /s 2^>nul') do set /a lines+=1
if not "!lines!"=="1" goto done
reg delete "%ext%" /f >nul
if not errorlevel 1 echo Removed %ext%.
goto done

:nothing
echo %type% does not exist: nothing to remove.

:done
rem Started from Explorer the script has a window of its own: it waits for a key so that what it
rem did can be read (see associate.cmd).
if /i "!called!"=="!self!" pause
exit /b 0
